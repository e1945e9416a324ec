#pragma once
// Frames of the boot download protocol, as the PC builds them. Multi-byte
// numbers are big-endian; every frame ends with the CRC-16/XMODEM of the
// bytes before it, high byte first. The phone answers each frame with one
// byte: kAck, kNak or anything else (an unknown response).
#include <cstddef>
#include <cstdint>

namespace zor::boot {

inline constexpr uint8_t kAck = 0xAA;
inline constexpr uint8_t kNak = 0x55;

inline constexpr uint8_t kHeaderStart = 0xFE;
inline constexpr uint8_t kDataStart = 0xDA;
inline constexpr uint8_t kEndStart = 0xED;

inline constexpr size_t kHeaderFrameSize = 14;
inline constexpr size_t kEndFrameSize = 5;
inline constexpr size_t kMaxPayload = 1024;
inline constexpr size_t kPayloadOffset = 3;  // payload of a data frame starts here
inline constexpr size_t kFrameOverhead = 5;  // data frame = payload + 5

// Writes the 14-byte header frame announcing `count` data bytes for command
// 1 (RAM initialisation) or 2 (USB loader) to be loaded at `loadAddress`.
size_t buildHeaderFrame(uint8_t* out, uint8_t command, uint32_t count, uint32_t loadAddress);

// Completes a data frame whose `payloadBytes` (1..1024) already sit at
// frame + kPayloadOffset; returns the frame's length.
size_t finishDataFrame(uint8_t* frame, uint8_t sequence, size_t payloadBytes);

// Writes the 5-byte end frame carrying `sequence`.
size_t buildEndFrame(uint8_t* out, uint8_t sequence);

// Big-endian helpers shared with the phone side.
inline void putBigEndian16(uint8_t* out, uint16_t v) {
  out[0] = static_cast<uint8_t>(v >> 8);
  out[1] = static_cast<uint8_t>(v);
}
inline void putBigEndian32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline uint16_t getBigEndian16(const uint8_t* in) {
  return static_cast<uint16_t>(in[0] << 8 | in[1]);
}
inline uint32_t getBigEndian32(const uint8_t* in) {
  return uint32_t{in[0]} << 24 | uint32_t{in[1]} << 16 | uint32_t{in[2]} << 8 | in[3];
}

}  // namespace zor::boot
