#pragma once
// The exchange both download protocols are built on: send a frame, wait for
// the one answer byte, judge it by the protocol's answer rule, and try again
// while the rule says so. The boot and the modem sessions derive from it and
// differ only in their rule and in how they wait for the byte.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "comm/answer_row.h"
#include "comm/transport.h"

namespace zor {

struct SendWaitResult {
  bool done = false;
  // Set when the answer named the phone's boot port (the frame is done).
  std::optional<uint8_t> portByte;
  explicit operator bool() const { return done; }
};

class SendWaitLoop {
 public:
  static constexpr uint32_t kUnlimitedAttempts = 0xFFFFFFFF;

  // `running` is asked before every attempt: a stopped job sends nothing
  // more. Log lines go out under `logUnit`.
  SendWaitLoop(Transport& transport, const char* logUnit, AnswerRule rule,
               std::function<bool()> running);
  virtual ~SendWaitLoop() = default;
  SendWaitLoop(const SendWaitLoop&) = delete;
  SendWaitLoop& operator=(const SendWaitLoop&) = delete;

  // Sends `frame` and waits for its answer, up to `attempts` times
  // (kUnlimitedAttempts: until done, failed or stopped). A send or read
  // error ends it at once; a wait that brings nothing costs an attempt.
  SendWaitResult sendFrameWaitAnswer(std::span<const uint8_t> frame, uint32_t attempts);

  bool running() const { return running_(); }
  Transport& transport() { return transport_; }
  const char* logUnit() const { return logUnit_; }

 protected:
  // One answer byte within the session's present wait: 1, 0 when none
  // came, -1 on a read error.
  virtual int64_t readAnswer(uint8_t& byte) = 0;

 private:
  Transport& transport_;
  const char* logUnit_;
  AnswerRule rule_;
  std::function<bool()> running_;
};

}  // namespace zor
