#pragma once
// The boot ROM of a simulated NXP5209 phone on its serial port: the four-byte
// commands 83 AA c 00 and the wake-up text exchange. Pure: commands go in,
// the bytes to send back come out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zor::sim {

struct Nxp5209BootRomConfig {
  uint8_t mode = 0xD0;  // what get mode reports; 0xD0 is download mode
  bool answerGetMode = true;
  // Sent after the wake-up command: "+UP" tells a power-on it worked, "I"
  // asks the PC for "O", which the phone then echoes as "OK".
  std::string wakeText = "+UP\r\nI";
};

class Nxp5209BootRom {
 public:
  explicit Nxp5209BootRom(Nxp5209BootRomConfig config = {}) : config_(std::move(config)) {}

  // True when `bytes` (at least 4) start with a boot-ROM command.
  static bool isCommand(const uint8_t* bytes, size_t count);
  // Answers the command in bytes[0..3]: get mode gives AA 83 05 00 <mode>,
  // wake-up its text, start IPL and reset nothing.
  std::vector<uint8_t> handleCommand(const uint8_t* bytes);
  // A single character of the wake-up exchange: "O" is echoed as "OK".
  std::vector<uint8_t> handleCharacter(uint8_t character);

  // Command codes in the order they came.
  const std::vector<uint8_t>& commands() const { return commands_; }

 private:
  Nxp5209BootRomConfig config_;
  std::vector<uint8_t> commands_;
};

}  // namespace zor::sim
