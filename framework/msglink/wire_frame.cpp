/*
 * Encodes and checks frames and finds their boundaries in a byte stream. FrameTracker counts the
 * bytes after the start byte, takes L from the header's two length bytes and reports when the last
 * byte arrives; FrameReader keeps the bytes between those events as whole frames. checksumOf and
 * checksumFits agree: the checksum negates the sum of everything after the start byte.
 */
#include "wire_frame.h"

namespace zor::msglink {

uint8_t typeByteFor(uint32_t mode, bool bigEndian) {
  // Mode 5 gives type 2, every other mode type 3.
  return typeByteWithOrder(mode == 5 ? 2 : 3, bigEndian);
}

uint8_t typeByteWithOrder(uint8_t typeByte, bool bigEndian) {
  // Bit 7 clear marks big-endian lengths and set marks little-endian; type 3 becomes 0x83
  // little-endian and 0x03 big-endian.
  return bigEndian ? static_cast<uint8_t>(typeByte & 0x7F) : static_cast<uint8_t>(typeByte | 0x80);
}

uint8_t checksumOf(std::span<const uint8_t> bytes, uint8_t seed) {
  uint8_t sum = seed;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  // Bytes summing to 0x7D give 0x83, so the sum with the checksum is 0x100, which is 0 modulo 256;
  // a sum of 0 gives 0.
  return static_cast<uint8_t>(0x100 - sum);
}

bool checksumFits(std::span<const uint8_t> frame) {
  if (frame.size() < 2) return false;
  uint8_t sum = 0;
  // Index 0, the start byte, is left out of the sum.
  for (size_t i = 1; i < frame.size(); ++i) sum = static_cast<uint8_t>(sum + frame[i]);
  return sum == 0;
}

uint16_t readLength(const uint8_t* bytes, bool bigEndian) {
  return bigEndian ? static_cast<uint16_t>(bytes[0] << 8 | bytes[1])
                   : static_cast<uint16_t>(bytes[1] << 8 | bytes[0]);
}

std::vector<uint8_t> encodeFrame(std::span<const uint8_t> message, uint8_t startByte,
                                 uint8_t typeByte) {
  std::vector<uint8_t> frame;
  frame.reserve(message.size() + kFrameOverheadBytes);
  frame.push_back(startByte);
  frame.push_back(typeByte);
  frame.push_back(message.size() > 0 ? message[0] : 0);
  frame.push_back(message.size() > 1 ? message[1] : 0);
  frame.insert(frame.end(), message.begin(), message.end());
  frame.push_back(checksumOf(std::span<const uint8_t>(frame).subspan(1)));
  return frame;
}

FrameTracker::Event FrameTracker::feed(uint8_t byte) {
  if (!inFrame_) {
    if (byte != startByte_) return Event::None;
    inFrame_ = true;
    counted_ = 0;
    expected_ = 0;
    return Event::FrameStarted;
  }
  ++counted_;
  if (counted_ == 1) {
    // Byte 1 is the type byte and adds nothing to the length.
    expected_ = 0;
  } else if (counted_ == 2) {
    expected_ += bigEndian_ ? uint32_t{byte} << 8 : byte;
  } else if (counted_ == 3) {
    expected_ += bigEndian_ ? byte : uint32_t{byte} << 8;
    // Adds the header and checksum; L = 3 gives 8.
    expected_ += kFrameOverheadBytes;
    return Event::FrameLengthKnown;
  }
  // The last byte is the one counted as expected - 1, since the start byte is not counted: with L
  // = 3 the frame completes on count 7, its checksum.
  if (counted_ > 3 && counted_ == expected_ - 1) {
    inFrame_ = false;
    return Event::FrameComplete;
  }
  return Event::None;
}

void FrameReader::feed(std::span<const uint8_t> block, std::vector<std::vector<uint8_t>>& frames) {
  for (uint8_t byte : block) {
    const FrameTracker::Event event = tracker_.feed(byte);
    // The start byte itself is kept, because inFrame is already true once FrameStarted is
    // returned.
    if (event == FrameTracker::Event::FrameStarted) current_.clear();
    // FrameComplete has already cleared inFrame, so the checksum byte needs its own test to be
    // kept.
    if (tracker_.inFrame() || event == FrameTracker::Event::FrameComplete) current_.push_back(byte);
    if (event == FrameTracker::Event::FrameComplete) {
      frames.push_back(std::move(current_));
      current_.clear();
    }
  }
}

}  // namespace zor::msglink
