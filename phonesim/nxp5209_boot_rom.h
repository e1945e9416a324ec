#pragma once
// The boot ROM of a simulated NXP5209 phone on its serial port: the four-byte
// commands 83 AA c 00 and the wake-up text exchange. Pure: commands go in,
// the bytes to send back come out.
//
// Wake-up: 83 AA 00 00 is answered with the wake text; "+UP" in it tells a
// power-on that the phone runs, "I" asks the PC for "O". An "O" after that
// is answered "OK" and wakes the phone: its test process then serves the
// message link on the same line until the next boot-ROM command.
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
  // false: a phone that never wakes; the wake-up command gets no answer.
  bool answerWake = true;
};

class Nxp5209BootRom {
 public:
  explicit Nxp5209BootRom(Nxp5209BootRomConfig config = {}) : config_(std::move(config)) {}

  // True when `bytes` (at least 4) start with a boot-ROM command.
  static bool isCommand(const uint8_t* bytes, size_t count);
  // Answers the command in bytes[0..3]: get mode gives AA 83 05 00 <mode>,
  // wake-up its text, start IPL and reset nothing.
  std::vector<uint8_t> handleCommand(const uint8_t* bytes);
  // A single character of the wake-up exchange: the "O" the wake text asked
  // for is answered "OK" and wakes the phone (*wokeUp); any other is noise.
  std::vector<uint8_t> handleCharacter(uint8_t character, bool* wokeUp = nullptr);

  // Command codes in the order they came.
  const std::vector<uint8_t>& commands() const { return commands_; }

 private:
  Nxp5209BootRomConfig config_;
  std::vector<uint8_t> commands_;
  bool askedForO_ = false;  // the wake text with its "I" went out
};

}  // namespace zor::sim
