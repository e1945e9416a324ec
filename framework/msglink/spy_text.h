#pragma once
// The spy's text form of a block: hexadecimal bytes "%02X," after a prefix
// ("MS->PC: " received, "PC->MS: " sent), in pieces of 180 bytes, with a new
// line wherever a frame starts (the start byte followed by the type byte).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zor::msglink {

inline constexpr size_t kSpyPieceBytes = 180;

std::vector<std::string> spyLines(const char* prefix, std::span<const uint8_t> block,
                                  uint8_t startByte, uint8_t typeByte);

}  // namespace zor::msglink
