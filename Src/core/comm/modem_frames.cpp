/*
 * Builds the frames the PC sends in the modem download protocol and checks that a received frame
 * is sealed. Each builder fills the body from out[1] with a kind byte, usually a value and its
 * complement (or 00 FF), and then its fields. It then calls sealFrame, which adds the start byte,
 * the CRC of the body and the two end bytes, and returns the whole length. A data frame is the
 * exception: its payload is written first, and finishDataFrame fills the header around it.
 * Boot-ROM commands skip the framing.
 */
#include "comm/modem_frames.h"

#include <algorithm>
#include <cstring>

#include "image/crc16.h"
#include "image/little_endian.h"

namespace zor::modem {
namespace {

// The body sits at out + 1; appends its CRC and the end bytes.
size_t sealFrame(uint8_t* out, size_t bodyLength) {
  // The CRC covers only the body, not the start byte. For a 3-byte body the CRC goes to out[4..5],
  // the end bytes to out[6..7], and the result is 8, which is kShortFrameSize.
  out[0] = kFrameStart;
  const uint16_t crc = Crc16Xmodem::of(std::span<const uint8_t>(out + 1, bodyLength));
  detail::writeLe16(out + 1 + bodyLength, crc);
  out[1 + bodyLength + 2] = kFrameEnd;
  out[1 + bodyLength + 3] = kFrameEnd;
  // The 5 extra bytes are the start byte, two CRC bytes and two end bytes.
  return bodyLength + 5;
}

// Kind byte followed by a byte and its complement.
size_t sealComplemented(uint8_t* out, uint8_t kind, uint8_t value) {
  out[1] = kind;
  out[2] = value;
  // For example, 0x05 is sent as 05 FA.
  out[3] = static_cast<uint8_t>(~value);
  return sealFrame(out, 3);
}

}  // namespace

size_t buildShortCommand(uint8_t* out, uint8_t code) {
  return sealComplemented(out, kShortCommand, code);
}

size_t buildEntryHeader(uint8_t* out, uint8_t type, uint32_t size, uint32_t loadAddress) {
  out[1] = kEntryHeader;
  out[2] = 0x00;
  out[3] = 0xFF;
  out[4] = type;
  detail::writeLe32(out + 5, size);
  detail::writeLe32(out + 9, loadAddress);
  // The body is 12 bytes (kind, 00, FF, type, size at 5..8, load address at 9..12), so the frame
  // is 17 bytes, which is kEntryHeaderFrameSize.
  return sealFrame(out, 12);
}

size_t finishDataFrame(uint8_t* frame, uint8_t sequence, size_t payloadBytes) {
  frame[1] = kData;
  frame[2] = sequence;
  frame[3] = static_cast<uint8_t>(~sequence);
  // The payload starts at frame + 4, right after this 3-byte header. A 1024-byte payload gives a
  // body of 1027 and a frame of 1032.
  return sealFrame(frame, 3 + payloadBytes);
}

size_t buildEndOfImage(uint8_t* out, uint8_t entriesSent) {
  return sealComplemented(out, kEndOfImage, entriesSent);
}

size_t buildReadVersion(uint8_t* out) {
  return sealComplemented(out, kReadVersion, 0x00);
}

size_t buildWriteVersion(uint8_t* out, std::span<const uint8_t> record) {
  out[1] = kWriteVersion;
  out[2] = 0x00;
  out[3] = 0xFF;
  // The body is 3 + 124 = 127 bytes, so the frame is 132, which is kWriteVersionFrameSize.
  const size_t n = std::min(record.size(), kVersionRecordSize);
  std::memcpy(out + 4, record.data(), n);
  std::memset(out + 4 + n, 0, kVersionRecordSize - n);
  return sealFrame(out, 3 + kVersionRecordSize);
}

size_t buildWriteNv(uint8_t* out, uint32_t address, std::span<const uint8_t> data) {
  out[1] = kWriteNv;
  out[2] = 0x00;
  out[3] = 0xFF;
  detail::writeLe32(out + 4, address);
  // The address sits at 4..7 and the length at 8..11, so the data starts at 12 (kNvDataOffset).
  // The body is 11 + 1016 = 1027 bytes and the frame 1032.
  detail::writeLe32(out + 8, static_cast<uint32_t>(data.size()));
  const size_t n = std::min(data.size(), kNvDataSize);
  std::memcpy(out + kNvDataOffset, data.data(), n);
  std::memset(out + kNvDataOffset + n, 0, kNvDataSize - n);
  return sealFrame(out, 11 + kNvDataSize);
}

size_t buildReadNv(uint8_t* out, uint32_t address, uint32_t length) {
  out[1] = kReadNv;
  out[2] = 0x00;
  out[3] = 0xFF;
  detail::writeLe32(out + 4, address);
  detail::writeLe32(out + 8, length);
  return sealFrame(out, 11);
}

bool frameIsSealed(std::span<const uint8_t> frame) {
  // Only the framing is checked here. The kind byte and the complement byte are not checked. The
  // body is everything between the start byte and the CRC, which sits at n-4 and n-3.
  if (frame.size() < kFrameOverhead || frame.front() != kFrameStart) return false;
  const size_t n = frame.size();
  if (frame[n - 1] != kFrameEnd || frame[n - 2] != kFrameEnd) return false;
  const auto body = frame.subspan(1, n - 5);
  return Crc16Xmodem::of(body) == detail::readLe16(frame.data() + n - 4);
}

// Always 4 bytes, with no CRC and no end bytes.
size_t buildBootRomCommand(uint8_t* out, uint8_t code) {
  out[0] = kBootRomLead;
  out[1] = kBootRomSecond;
  out[2] = code;
  out[3] = 0x00;
  return kBootRomCommandSize;
}

}  // namespace zor::modem
