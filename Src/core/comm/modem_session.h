#pragma once
// The modem download protocol over a transport: frames answered by one byte
// judged by the modem answer table (modem_answers.h), three tries a frame,
// and the exchanges built on them (NV write and check, version read). Long
// waits are read in slices so that a stopped job is noticed within one.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "comm/modem_frames.h"
#include "comm/send_wait_loop.h"

namespace zor {

class ModemSession : public SendWaitLoop {
 public:
  static constexpr uint32_t kAttempts = 3;
  static constexpr uint32_t kDefaultWaitMs = 2000;

  // `onPortByte` hears the port byte a phone answers (the frame is done).
  ModemSession(Transport& transport, std::function<bool()> running,
               std::function<void(uint8_t)> onPortByte);

  // The wait for the next answer or read, in milliseconds.
  void setReadTimeout(uint32_t ms) { readTimeoutMs_ = ms; }
  // Bytes read within the wait, in slices so a stop is noticed: the count
  // (0 on time-out or stop) or -1.
  int64_t recv(uint8_t* buffer, size_t count);
  // Keeps reading until `count` bytes are there or a read brings none.
  int64_t recvExactly(uint8_t* buffer, size_t count);

  // The session's frame buffer, for the frame builders (modem_frames.h).
  uint8_t* frame() { return frame_.data(); }
  // Sends the first `length` bytes of frame() (or `frame`) until answered.
  bool send(size_t length) { return send(std::span<const uint8_t>(frame_.data(), length)); }
  bool send(std::span<const uint8_t> frame);
  bool sendShortCommand(uint8_t code);

  bool writeNv(uint32_t address, std::span<const uint8_t> data);
  bool readNvCheck(uint32_t address, std::span<const uint8_t> expected);
  enum class VersionRead { kRead, kNotAcknowledged, kShort };
  VersionRead readVersion(std::array<uint8_t, modem::kWriteVersionFrameSize>& answer);

 private:
  int64_t readAnswer(uint8_t& byte) override { return recv(&byte, 1); }

  std::function<void(uint8_t)> onPortByte_;
  uint32_t readTimeoutMs_ = kDefaultWaitMs;
  std::array<uint8_t, std::max(modem::kLargestFrame, modem::kMaxPayload + modem::kFrameOverhead)>
      frame_{};
};

}  // namespace zor
