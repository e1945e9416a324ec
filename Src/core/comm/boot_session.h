#pragma once
// The boot download protocol over a transport: header, data and end frames,
// each answered by one byte (ACK, NAK or anything else), three tries a
// frame. The first header frame is offered once a second until a phone in
// its boot ROM answers it.
#include <array>
#include <cstdint>
#include <span>

#include "comm/boot_frames.h"
#include "comm/send_wait_loop.h"

namespace zor {

class BootSession : public SendWaitLoop {
 public:
  static constexpr uint32_t kFrameAttempts = 3;
  static constexpr uint32_t kFirstFrameTimeoutMs = 1000;
  static constexpr uint32_t kAnswerTimeoutMs = 2000;

  BootSession(Transport& transport, std::function<bool()> running);

  // The header frame announcing `count` bytes of command `type` at
  // `loadAddress`; `untilAnswered` keeps offering it (1 s a wait) until a
  // phone answers or the job is stopped.
  bool sendHeader(uint8_t type, uint32_t count, uint32_t loadAddress, bool untilAnswered);
  // Where the next data frame's payload goes (up to boot::kMaxPayload bytes).
  std::span<uint8_t, boot::kMaxPayload> payload() {
    return std::span<uint8_t, boot::kMaxPayload>(frame_.data() + boot::kPayloadOffset,
                                                 boot::kMaxPayload);
  }
  // Sends the data frame of the first `payloadBytes` bytes of payload().
  bool sendData(uint8_t sequence, size_t payloadBytes);
  bool sendEnd(uint8_t sequence);

 private:
  int64_t readAnswer(uint8_t& byte) override;
  bool send(size_t length, uint32_t attempts);

  uint32_t answerTimeoutMs_ = kAnswerTimeoutMs;
  std::array<uint8_t, boot::kMaxPayload + boot::kFrameOverhead> frame_{};
};

}  // namespace zor
