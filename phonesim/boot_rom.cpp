/*
 * Reassembles boot frames from raw serial bytes and checks each frame against the download state.
 * `feed` appends bytes, and `nextFrame` cuts off whole frames. The length of a data frame depends
 * on how many bytes the current entry still owes, so frames must be handled in the order they are
 * cut. `handle` moves the state from header to data to end, records each entry, and answers ACK or
 * NAK. It also acknowledges retried frames a second time without storing their data again.
 */
#include "boot_rom.h"

#include <algorithm>
#include <span>

#include "comm/boot_frames.h"
#include "image/crc16.h"

namespace zor::sim {
namespace {

// The last two bytes hold a big-endian CRC-16/XMODEM over everything before them. A frame shorter
// than three bytes has no body to check and is refused.
bool crcMatches(const std::vector<uint8_t>& frame) {
  if (frame.size() < 3) return false;
  const size_t body = frame.size() - 2;
  return Crc16Xmodem::of(std::span<const uint8_t>(frame.data(), body)) ==
         boot::getBigEndian16(frame.data() + body);
}

}  // namespace

void BootRom::feed(const uint8_t* bytes, size_t count) {
  buffer_.insert(buffer_.end(), bytes, bytes + count);
}

size_t BootRom::expectedDataPayload() const {
  // While remaining_ is below kMaxPayload, the frame carries exactly the rest of the entry. When
  // nothing remains, 1 is used so a stray data frame still gets a length, is cut out, and is then
  // refused by `handle`.
  return std::min<size_t>(remaining_ == 0 ? 1 : remaining_, boot::kMaxPayload);
}

std::optional<std::vector<uint8_t>> BootRom::nextFrame() {
  for (;;) {
    if (buffer_.empty()) return std::nullopt;
    size_t length = 0;
    switch (buffer_[0]) {
      case boot::kHeaderStart:
        length = boot::kHeaderFrameSize;
        break;
      case boot::kDataStart:
        // A retried frame (its ACK was lost) is as long as it was the first time.
        if (buffer_.size() < 2) return std::nullopt;
        // Reading the sequence byte lets a resent frame be cut at the last taken payload size.
        // Otherwise the smaller remaining_ would split it wrongly.
        length = (isRetryOfLastData(buffer_[1]) ? lastPayload_ : expectedDataPayload()) +
                 boot::kFrameOverhead;
        break;
      case boot::kEndStart:
        length = boot::kEndFrameSize;
        break;
      default:
        // A byte that starts no known frame is dropped one at a time, so the scan resynchronises
        // on the next start byte.
        buffer_.erase(buffer_.begin());
        ++dropped_;
        continue;
    }
    // An incomplete frame stays buffered until more bytes arrive or `dropPartialFrame` clears it.
    if (buffer_.size() < length) return std::nullopt;
    std::vector<uint8_t> frame(buffer_.begin(), buffer_.begin() + static_cast<long>(length));
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(length));
    return frame;
  }
}

bool BootRom::isRetryOfLastData(uint8_t sequence) const {
  // The comparison is done in uint8_t, so it wraps: after sequence 255 the counter becomes 0, and
  // a retry of 255 still matches. It holds only once the current entry has taken at least one data
  // frame.
  return expect_ != Expect::kHeader && !entries_.empty() &&
         !entries_.back().framePayloads.empty() && sequence == static_cast<uint8_t>(sequence_ - 1);
}

uint8_t BootRom::refuse(const char* why) {
  ++refused_;
  lastRefusal_ = why;
  return boot::kNak;
}

uint8_t BootRom::handle(const std::vector<uint8_t>& frame) {
  // Header layout: byte 1 is 0x00 and byte 2 is 0xFF; byte 3 is the command; bytes 4-7 are the
  // announced size and bytes 8-11 the load address, both big-endian.
  if (!crcMatches(frame)) return refuse("bad CRC");
  const uint8_t kind = frame[0];

  if (kind == boot::kHeaderStart) {
    if (frame.size() != boot::kHeaderFrameSize || frame[1] != 0x00 || frame[2] != 0xFF) {
      return refuse("malformed header frame");
    }
    const uint8_t command = frame[3];
    if (command != 1 && command != 2) return refuse("unknown command");
    // A repeated header for the entry just started (its ACK was lost) is
    // taken again without starting a second entry.
    if (expect_ == Expect::kData && !entries_.empty() && entries_.back().data.empty() &&
        entries_.back().command == command) {
      return boot::kAck;
    }
    ReceivedBootEntry entry;
    entry.command = command;
    entry.announcedBytes = boot::getBigEndian32(&frame[4]);
    entry.loadAddress = boot::getBigEndian32(&frame[8]);
    entries_.push_back(std::move(entry));
    remaining_ = entries_.back().announcedBytes;
    sequence_ = 1;
    // An entry announcing zero bytes skips the data phase and waits for its end frame.
    expect_ = remaining_ == 0 ? Expect::kEnd : Expect::kData;
    return boot::kAck;
  }

  const uint8_t sequence = frame[1];
  // Byte 2 must be the bitwise complement of the sequence, so sequence 3 needs 0xFC.
  if (static_cast<uint8_t>(~sequence) != frame[2]) return refuse("bad sequence complement");

  if (kind == boot::kDataStart) {
    if (entries_.empty()) return refuse("data without header");
    // A retried frame that was already taken: acknowledge it again.
    if (isRetryOfLastData(sequence) && frame.size() == lastPayload_ + boot::kFrameOverhead) {
      return boot::kAck;
    }
    if (expect_ != Expect::kData) return refuse("unexpected data frame");
    if (sequence != sequence_) return refuse("wrong sequence number");
    const size_t payload = frame.size() - boot::kFrameOverhead;
    auto& data = entries_.back().data;
    data.insert(data.end(), frame.begin() + boot::kPayloadOffset,
                frame.begin() + static_cast<long>(boot::kPayloadOffset + payload));
    lastPayload_ = payload;
    entries_.back().framePayloads.push_back(static_cast<uint16_t>(payload));
    entries_.back().frameSequences.push_back(sequence);
    // The payload size came from expectedDataPayload in `nextFrame`, so remaining_ reaches exactly
    // zero on the last frame and then only an end frame is accepted.
    remaining_ -= static_cast<uint32_t>(payload);
    ++sequence_;
    if (remaining_ == 0) expect_ = Expect::kEnd;
    return boot::kAck;
  }

  if (kind == boot::kEndStart) {
    if (frame.size() != boot::kEndFrameSize) return refuse("malformed end frame");
    // After completion, sequence_ is left unchanged, so a resent end frame carries the same number
    // and is ACKed again instead of being refused as unexpected.
    if (expect_ == Expect::kHeader && !entries_.empty() && entries_.back().complete &&
        sequence == sequence_) {
      return boot::kAck;  // retried end frame
    }
    if (expect_ != Expect::kEnd) return refuse("unexpected end frame");
    if (sequence != sequence_) return refuse("wrong sequence number");
    entries_.back().complete = true;
    expect_ = Expect::kHeader;
    return boot::kAck;
  }
  return refuse("unknown frame");
}

std::optional<uint8_t> BootRom::portByte() const {
  // The search runs newest first, so the latest complete command-2 entry with data supplies the
  // byte.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->command == 2 && it->complete && !it->data.empty()) return it->data.back();
  }
  return std::nullopt;
}

bool BootRom::usbLoaderComplete() const {
  return portByte().has_value();
}

}  // namespace zor::sim
