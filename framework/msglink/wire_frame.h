#pragma once
// The message link's wire frame, byte for byte:
//
//   start byte | type byte | L (2 bytes) | message (L bytes) | checksum
//
// L is a copy of the message's own first two bytes (its length field), so a
// frame is L + 5 bytes. The checksum makes bytes 1 to 4 + L add up to 0
// modulo 256. There is no escaping: the receiver counts a frame's bytes from
// its length field. Pure functions, shared by the message link and the
// simulated phone.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zor::msglink {

inline constexpr uint8_t kDefaultStartByte = 0xAA;
inline constexpr uint8_t kDefaultTypeByte = 0x83;
inline constexpr size_t kFrameHeaderBytes = 4;
// Header and checksum around the message.
inline constexpr size_t kFrameOverheadBytes = 5;

// The type byte of a link: low bits 3, or 2 in mode 5; bit 7 set when lengths
// are sent least significant byte first.
uint8_t typeByteFor(uint32_t mode, bool bigEndian);
// The type byte with its bit 7 following the length byte order.
uint8_t typeByteWithOrder(uint8_t typeByte, bool bigEndian);

// Two's complement of the 8-bit sum of `bytes`.
uint8_t checksumOf(std::span<const uint8_t> bytes, uint8_t seed = 0);
// True when bytes 1 to the end of a whole frame add up to 0 modulo 256.
bool checksumFits(std::span<const uint8_t> frame);

// Reads a 16-bit length field in the link's byte order.
uint16_t readLength(const uint8_t* bytes, bool bigEndian);

// The whole frame of `message`; its header copies the message's first two
// bytes (zero when the message is shorter).
std::vector<uint8_t> encodeFrame(std::span<const uint8_t> message,
                                 uint8_t startByte = kDefaultStartByte,
                                 uint8_t typeByte = kDefaultTypeByte);

// Frame boundaries in a byte stream, one byte at a time, exactly as the
// receive path counts them: outside a frame only the start byte matters;
// inside, byte 1 is the type, bytes 2 and 3 give L, and the frame ends with
// its byte L + 4.
class FrameTracker {
 public:
  enum class Event { None, FrameStarted, FrameLengthKnown, FrameComplete };

  explicit FrameTracker(uint8_t startByte = kDefaultStartByte, bool bigEndian = false)
      : startByte_(startByte), bigEndian_(bigEndian) {}

  void setStartByte(uint8_t startByte) { startByte_ = startByte; }
  void setBigEndian(bool bigEndian) { bigEndian_ = bigEndian; }

  Event feed(uint8_t byte);
  // Forgets a frame in progress.
  void reset() { inFrame_ = false; }
  bool inFrame() const { return inFrame_; }
  // L + 5 once the length bytes are in.
  uint32_t expectedBytes() const { return expected_; }

 private:
  uint8_t startByte_;
  bool bigEndian_;
  bool inFrame_ = false;
  uint32_t expected_ = 0;
  uint32_t counted_ = 0;
};

// Whole frames out of a byte stream cut into arbitrary blocks; bytes outside
// frames are dropped. For the phone side and tests; the message link itself
// keeps the bytes in its FIFO instead.
class FrameReader {
 public:
  explicit FrameReader(uint8_t startByte = kDefaultStartByte, bool bigEndian = false)
      : tracker_(startByte, bigEndian) {}

  // Appends every frame completed by `block` to `frames`.
  void feed(std::span<const uint8_t> block, std::vector<std::vector<uint8_t>>& frames);

 private:
  FrameTracker tracker_;
  std::vector<uint8_t> current_;
};

}  // namespace zor::msglink
