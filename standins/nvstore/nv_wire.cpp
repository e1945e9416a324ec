/*
 * Builds and takes apart the frames of the NV link. encode writes the lead, op, status,
 * little-endian length, payload and a CRC over everything after the lead. frameLength tells a
 * reader from the first six bytes how long a frame will be, and decode checks the CRC of a frame
 * cut to that length. The six-byte payload of the read request is packed and parsed by its own
 * pair of functions.
 */
#include "nv_wire.h"

#include <algorithm>

#include "image/crc16.h"

namespace zor::nvwire {
namespace {

const uint8_t* leadOf(Direction direction) {
  return direction == Direction::kRequest ? kRequestLead : kAnswerLead;
}

// Skips the two lead bytes, so the CRC covers op, status, L and payload, and both directions share
// one CRC rule.
uint16_t crcOf(std::span<const uint8_t> frameWithoutCrc) {
  return Crc16Xmodem::of(frameWithoutCrc.subspan(2));
}

}  // namespace

std::vector<uint8_t> encode(Direction direction, uint8_t op, uint8_t status,
                            std::span<const uint8_t> payload) {
  const uint8_t* lead = leadOf(direction);
  std::vector<uint8_t> frame(kOverheadBytes + payload.size());
  frame[0] = lead[0];
  frame[1] = lead[1];
  frame[2] = op;
  frame[3] = status;
  // Only the low 16 bits of the size are kept, hence the kMaxPayloadBytes limit on callers.
  frame[4] = static_cast<uint8_t>(payload.size());
  frame[5] = static_cast<uint8_t>(payload.size() >> 8);
  std::copy(payload.begin(), payload.end(), frame.begin() + kHeaderBytes);
  const size_t body = kHeaderBytes + payload.size();
  const uint16_t crc = crcOf(std::span<const uint8_t>(frame).first(body));
  frame[body] = static_cast<uint8_t>(crc);
  frame[body + 1] = static_cast<uint8_t>(crc >> 8);
  return frame;
}

std::optional<size_t> frameLength(std::span<const uint8_t> bytes, Direction direction) {
  const uint8_t* lead = leadOf(direction);
  // Each lead byte is checked as soon as it is there, so a stray byte is refused before a whole
  // header has come in.
  if (bytes.empty()) return 0;
  if (bytes[0] != lead[0]) return std::nullopt;
  if (bytes.size() < 2) return 0;
  if (bytes[1] != lead[1]) return std::nullopt;
  if (bytes.size() < kHeaderBytes) return 0;
  const size_t payload = bytes[4] | static_cast<size_t>(bytes[5]) << 8;
  if (payload > kMaxPayloadBytes) return std::nullopt;
  // A 6-byte payload gives a frame of 6 + 8 = 14 bytes.
  return payload + kOverheadBytes;
}

std::optional<Frame> decode(std::span<const uint8_t> frame) {
  if (frame.size() < kOverheadBytes) return std::nullopt;
  const size_t body = frame.size() - 2;
  const uint16_t crc = static_cast<uint16_t>(frame[body] | frame[body + 1] << 8);
  if (crcOf(frame.first(body)) != crc) return std::nullopt;
  Frame decoded;
  decoded.op = frame[2];
  decoded.status = frame[3];
  // The payload is everything between the header and the two CRC bytes; L itself is not read here.
  decoded.payload.assign(frame.begin() + kHeaderBytes, frame.begin() + static_cast<long>(body));
  return decoded;
}

std::vector<uint8_t> readRequest(uint32_t address, uint16_t size) {
  // Address 0x00012345 and size 256 give the bytes 45 23 01 00 00 01.
  return {static_cast<uint8_t>(address),       static_cast<uint8_t>(address >> 8),
          static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 24),
          static_cast<uint8_t>(size),          static_cast<uint8_t>(size >> 8)};
}

bool parseReadRequest(std::span<const uint8_t> payload, uint32_t& address, uint16_t& size) {
  if (payload.size() != kReadRequestBytes) return false;
  // The top byte is widened before the shift by 24, so a byte of 0x80 or more does not overflow
  // int.
  address =
      payload[0] | payload[1] << 8 | payload[2] << 16 | static_cast<uint32_t>(payload[3]) << 24;
  size = static_cast<uint16_t>(payload[4] | payload[5] << 8);
  return true;
}

}  // namespace zor::nvwire
