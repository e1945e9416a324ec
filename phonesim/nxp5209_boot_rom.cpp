/*
 * Simulates the boot ROM's side of a serial line: it recognises four-byte commands, logs each
 * command code in arrival order and builds the reply bytes. A wake-up command whose text contains
 * "I" arms a one-shot answer, and handleCharacter then replies "OK" to the next "O" only.
 */
#include "nxp5209_boot_rom.h"

#include "comm/modem_frames.h"

namespace zor::sim {

bool Nxp5209BootRom::isCommand(const uint8_t* bytes, size_t count) {
  return count >= modem::kBootRomCommandSize && bytes[0] == modem::kBootRomLead &&
         bytes[1] == modem::kBootRomSecond && bytes[3] == 0x00;
}

std::vector<uint8_t> Nxp5209BootRom::handleCommand(const uint8_t* bytes) {
  const uint8_t code = bytes[2];
  commands_.push_back(code);
  switch (code) {
    case modem::kBootRomGetMode:
      if (!config_.answerGetMode) return {};
      return {0xAA, modem::kBootRomLead, modem::kBootRomGetMode, 0x00, config_.mode};
    case modem::kBootRomWake:
      if (!config_.answerWake) return {};
      // Only a wake text holding an "I" arms the reply: the default "+UP\r\nI" arms it, "+UP\r\n"
      // alone would not. A silent wake-up leaves the flag unchanged.
      askedForO_ = config_.wakeText.find('I') != std::string::npos;
      return std::vector<uint8_t>(config_.wakeText.begin(), config_.wakeText.end());
    default:
      // Any other command cancels a pending wake-up, so a later "O" counts as noise.
      askedForO_ = false;
      return {};
  }
}

std::vector<uint8_t> Nxp5209BootRom::handleCharacter(uint8_t character, bool* wokeUp) {
  if (wokeUp != nullptr) *wokeUp = false;
  // An "O" nobody asked for is line noise.
  if (character != 'O' || !askedForO_) return {};
  if (wokeUp != nullptr) *wokeUp = true;
  askedForO_ = false;
  return {'O', 'K', '\r', '\n'};
}

}  // namespace zor::sim
