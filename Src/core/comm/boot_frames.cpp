/*
 * Builds the boot protocol's header, data and end frames in a caller's buffer and seals each with
 * its CRC-16/XMODEM, returning the frame's full length. A data frame's payload is already in place
 * when finishDataFrame runs, so only its three leading bytes and the CRC are written. Sequence
 * bytes are followed by their bitwise complement, e.g. sequence 1 then 0xFE.
 */
#include "comm/boot_frames.h"

#include <span>

#include "image/crc16.h"

namespace zor::boot {
namespace {

// Writes the CRC of the first bodyLength bytes right after them, high byte first; e.g. the 12-byte
// header body becomes the 14-byte frame.
size_t sealFrame(uint8_t* frame, size_t bodyLength) {
  putBigEndian16(frame + bodyLength, Crc16Xmodem::of(std::span<const uint8_t>(frame, bodyLength)));
  return bodyLength + 2;
}

}  // namespace

size_t buildHeaderFrame(uint8_t* out, uint8_t command, uint32_t count, uint32_t loadAddress) {
  out[0] = kHeaderStart;
  out[1] = 0x00;
  out[2] = 0xFF;
  out[3] = command;
  putBigEndian32(out + 4, count);
  putBigEndian32(out + 8, loadAddress);
  return sealFrame(out, 12);
}

size_t finishDataFrame(uint8_t* frame, uint8_t sequence, size_t payloadBytes) {
  frame[0] = kDataStart;
  frame[1] = sequence;
  frame[2] = static_cast<uint8_t>(~sequence);
  return sealFrame(frame, kPayloadOffset + payloadBytes);
}

size_t buildEndFrame(uint8_t* out, uint8_t sequence) {
  out[0] = kEndStart;
  out[1] = sequence;
  out[2] = static_cast<uint8_t>(~sequence);
  return sealFrame(out, 3);
}

}  // namespace zor::boot
