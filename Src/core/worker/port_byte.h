#pragma once
// The port byte: how a phone booted on one serial port is found again when it
// comes back on USB. The boot worker appends 0xD0 plus the number after "COM"
// (modulo 256) to the USB loader; the phone returns it and the board turns it
// back into a port name. Only ports 0 to 47 survive the round trip; higher
// numbers give a name no row has, and that phone fails by its row timer.
#include <cstdint>
#include <string>

namespace zor {

inline constexpr uint8_t kPortByteBase = 0xD0;

// 0xD0 plus the number after "COM" (any case) in `portName`, modulo 256;
// 0xD0 for a name without that prefix.
uint8_t portByteOf(const std::string& portName);

// "COM<b - 208>", negative for bytes below 0xD0 so that no row matches.
std::string portNameOf(uint8_t portByte);

}  // namespace zor
