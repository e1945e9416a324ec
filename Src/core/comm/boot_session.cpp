/*
 * Runs the boot protocol on the shared send-and-wait loop: each frame is built in frame_, sent,
 * and judged by bootAnswer, where ACK ends the frame and NAK or any other byte calls for another
 * attempt. Answers are read one byte at a time with answerTimeoutMs_, which sendHeader shortens
 * only while it keeps offering the first header frame.
 */
#include "comm/boot_session.h"

#include "log/run_log.h"

namespace zor {
namespace {

using enum AnswerOutcome;

constexpr AnswerRow kAckRow{boot::kAck, boot::kAck, "recv ACK.", kLogInfo, kDone};
constexpr AnswerRow kNakRow{boot::kNak, boot::kNak, "recv NAK.", kLogWarn, kRetry};
// Its range covers every byte, but bootAnswer returns it only for bytes other than ACK and NAK,
// and it retries like NAK.
constexpr AnswerRow kUnknownRow{0, 0xFF, "unknown response. recv %d", kLogWarn, kRetry};

const AnswerRow& bootAnswer(uint8_t answer) {
  if (answer == boot::kAck) return kAckRow;
  if (answer == boot::kNak) return kNakRow;
  return kUnknownRow;
}

}  // namespace

BootSession::BootSession(Transport& transport, std::function<bool()> running)
    : SendWaitLoop(transport, kUnitCommDownload, {&bootAnswer, &kUnknownRow}, std::move(running)) {}

int64_t BootSession::readAnswer(uint8_t& byte) {
  return transport().read(&byte, 1, answerTimeoutMs_);
}

bool BootSession::send(size_t length, uint32_t attempts) {
  return sendFrameWaitAnswer(std::span<const uint8_t>(frame_.data(), length), attempts).done;
}

bool BootSession::sendHeader(uint8_t type, uint32_t count, uint32_t loadAddress,
                             bool untilAnswered) {
  const size_t length = boot::buildHeaderFrame(frame_.data(), type, count, loadAddress);
  if (!untilAnswered) return send(length, kFrameAttempts);
  // The one-second wait paces the repeated first header; the normal answer timeout is put back
  // afterwards whether or not a phone answered.
  answerTimeoutMs_ = kFirstFrameTimeoutMs;
  const bool answered = send(length, kUnlimitedAttempts);
  answerTimeoutMs_ = kAnswerTimeoutMs;
  return answered;
}

bool BootSession::sendData(uint8_t sequence, size_t payloadBytes) {
  return send(boot::finishDataFrame(frame_.data(), sequence, payloadBytes), kFrameAttempts);
}

bool BootSession::sendEnd(uint8_t sequence) {
  return send(boot::buildEndFrame(frame_.data(), sequence), kFrameAttempts);
}

}  // namespace zor
