/*
 * Each attempt writes the whole frame, asks the derived session for one answer byte and looks that
 * byte up in the answer rule. The row found decides the result: success, success with a port byte,
 * failure, or another attempt. The rule's unknown row is recognised by its address.
 */
#include "comm/send_wait_loop.h"

#include "log/run_log.h"

namespace zor {

SendWaitLoop::SendWaitLoop(Transport& transport, const char* logUnit, AnswerRule rule,
                           std::function<bool()> running)
    : transport_(transport), logUnit_(logUnit), rule_(rule), running_(std::move(running)) {}

SendWaitResult SendWaitLoop::sendFrameWaitAnswer(std::span<const uint8_t> frame,
                                                 uint32_t attempts) {
  RunLog& log = RunLog::instance();
  const auto length = static_cast<uint32_t>(frame.size());
  // An attempt count of 0 runs no attempt and fails; kUnlimitedAttempts never runs out.
  for (uint32_t tried = 0; running() && (attempts == kUnlimitedAttempts || tried < attempts);
       ++tried) {
    const int64_t sent = transport_.write(frame.data(), frame.size());
    if (sent != static_cast<int64_t>(length)) {
      log.logf(logUnit_, __LINE__, kLogError, "CommSend failed. llSendLen = %lld, ulFrameLen = %u",
               static_cast<long long>(sent), length);
      return {};
    }
    uint8_t answer = 0;
    const int64_t received = readAnswer(answer);
    if (received < 0) {
      log.logf(logUnit_, __LINE__, kLogError, "CommRecv failed. llRecvLen = %lld",
               static_cast<long long>(received));
      return {};
    }
    // Silence costs an attempt and resends the whole frame; the transport is told first so it can
    // say why.
    if (received == 0) {
      transport_.reportSilence();
      log.logf(logUnit_, __LINE__, kLogWarn, "CommRecv time out. llRecvLen = %lld",
               static_cast<long long>(received));
      continue;
    }
    const AnswerRow& row = rule_.lookup(answer);
    // An unknown byte still takes the unknown row's outcome below, so the rule decides whether it
    // retries or fails.
    if (&row == rule_.unknown) {
      log.logf(logUnit_, __LINE__, kLogWarn, "unknown response. recv %d", answer);
    } else {
      log.logf(logUnit_, __LINE__, row.level, "%s", row.logText);
    }
    switch (row.outcome) {
      case AnswerOutcome::kDone:
        return {true, std::nullopt};
      case AnswerOutcome::kPortByte:
        return {true, answer};
      case AnswerOutcome::kFail:
        return {};
      case AnswerOutcome::kRetry:
        break;
    }
  }
  return {};
}

}  // namespace zor
