#pragma once
// The phone side of the boot download protocol: what a phone's boot ROM does
// with the frames the PC sends over the serial line. Pure: bytes go in, whole
// frames and answer bytes come out, no I/O, so tables of byte chunks test it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zor::sim {

// One boot entry as the phone received it.
struct ReceivedBootEntry {
  uint8_t command = 0;  // 1 RAM initialisation, 2 USB loader
  uint32_t announcedBytes = 0;
  uint32_t loadAddress = 0;
  std::vector<uint8_t> data;            // for command 2 the last byte is the port byte
  std::vector<uint16_t> framePayloads;  // payload size of each data frame taken
  std::vector<uint8_t> frameSequences;  // sequence number of each data frame taken
  bool complete = false;                // its end frame was acknowledged
};

class BootRom {
 public:
  // Framing. Bytes that cannot start a frame are dropped (counted).
  void feed(const uint8_t* bytes, size_t count);
  // The next whole frame, when one is buffered. A data frame's length comes
  // from the entry in progress (up to 1024 payload bytes).
  std::optional<std::vector<uint8_t>> nextFrame();
  bool hasPartialFrame() const { return !buffer_.empty(); }
  // The line went quiet in the middle of a frame: forget it.
  void dropPartialFrame() { buffer_.clear(); }

  // Protocol: checks one whole frame and answers it: 0xAA when taken (or
  // already taken: a retried frame whose ACK got lost), 0x55 otherwise.
  uint8_t handle(const std::vector<uint8_t>& frame);

  const std::vector<ReceivedBootEntry>& entries() const { return entries_; }
  // The byte appended to the USB loader, once that entry is complete.
  std::optional<uint8_t> portByte() const;
  // The USB loader has been received to its end frame.
  bool usbLoaderComplete() const;
  size_t droppedBytes() const { return dropped_; }
  size_t refusedFrames() const { return refused_; }
  // Why the last refused frame was refused.
  const std::string& lastRefusal() const { return lastRefusal_; }

 private:
  enum class Expect { kHeader, kData, kEnd };
  size_t expectedDataPayload() const;
  bool isRetryOfLastData(uint8_t sequence) const;
  uint8_t refuse(const char* why);

  std::vector<uint8_t> buffer_;
  std::vector<ReceivedBootEntry> entries_;
  Expect expect_ = Expect::kHeader;
  uint32_t remaining_ = 0;
  uint8_t sequence_ = 1;
  size_t lastPayload_ = 0;
  size_t dropped_ = 0;
  size_t refused_ = 0;
  std::string lastRefusal_;
};

}  // namespace zor::sim
