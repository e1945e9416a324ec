/*
 * Carries the modem protocol over a transport, on top of SendWaitLoop. send hands a frame to the
 * loop for up to three tries and passes any port byte in the answer to the callback. recv serves
 * both the loop's one-byte answer reads and longer data reads, waiting up to the read timeout in
 * slices of at most 100 ms so a stop is seen between them. The NV check and the version read send
 * a request frame and then read a whole answer frame with recvExactly. Builders write into the
 * shared frame_ buffer, so one send must finish before the next frame is built.
 */
#include "comm/modem_session.h"

#include <algorithm>
#include <chrono>

#include "comm/modem_answers.h"
#include "log/run_log.h"
#include "zor/platform/deadline.h"

namespace zor {
namespace {

// Long reads are cut into slices so a Stop is noticed within one of them.
constexpr uint32_t kReadSliceMs = 100;
// A read cut by its slice while bytes were still arriving goes on for as
// long as they keep coming within this gap.
constexpr uint32_t kReadContinueMs = 2;

}  // namespace

ModemSession::ModemSession(Transport& transport, std::function<bool()> running,
                           std::function<void(uint8_t)> onPortByte)
    : SendWaitLoop(transport, kUnitVCommDownload, modem::answerRule(), std::move(running)),
      onPortByte_(std::move(onPortByte)) {}

int64_t ModemSession::recv(uint8_t* buffer, size_t count) {
  using Clock = std::chrono::steady_clock;
  // One deadline covers the whole call, however many slices it takes.
  const auto deadline = platform::Deadline::afterMs(readTimeoutMs_);
  size_t got = 0;
  for (;;) {
    // Once bytes have arrived, each later slice is only 2 ms long, so reading goes on only while
    // bytes keep coming.
    uint32_t slice = kReadContinueMs;
    if (got == 0) {
      const auto left = static_cast<uint64_t>(deadline.remaining().count());
      // With 350 ms left the slice is 100 ms. With the deadline already past it is still 1 ms, so
      // at least one read is made.
      slice = static_cast<uint32_t>(std::clamp<uint64_t>(left, 1, kReadSliceMs));
    }
    const auto started = Clock::now();
    const int64_t n = transport().read(buffer + got, count - got, slice);
    // A read error after partial data returns the bytes already read; -1 is returned only when
    // nothing came.
    if (n < 0) return got > 0 ? static_cast<int64_t>(got) : -1;
    got += static_cast<size_t>(n);
    if (got == count) return static_cast<int64_t>(got);
    const bool cutBySlice = Clock::now() - started >= std::chrono::milliseconds(slice);
    // A read that used its whole slice and brought bytes suggests more are on the way, so reading
    // continues.
    if (n > 0 && cutBySlice) continue;
    if (got > 0) return static_cast<int64_t>(got);  // the line went quiet
    // Nothing has arrived yet, so another slice follows unless the job stopped or the deadline
    // passed.
    if (!running() || deadline.expired()) return 0;
  }
}

// Each recv gets its own full read timeout, so the total wait can be several timeouts. A recv that
// brings nothing ends the loop with a short count.
int64_t ModemSession::recvExactly(uint8_t* buffer, size_t count) {
  size_t got = 0;
  while (got < count) {
    const int64_t n = recv(buffer + got, count - got);
    if (n < 0) return got > 0 ? static_cast<int64_t>(got) : -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(got);
}

bool ModemSession::send(std::span<const uint8_t> frame) {
  const SendWaitResult result = sendFrameWaitAnswer(frame, kAttempts);
  if (result.portByte && onPortByte_) onPortByte_(*result.portByte);
  return result.done;
}

bool ModemSession::sendShortCommand(uint8_t code) {
  return send(modem::buildShortCommand(frame_.data(), code));
}

bool ModemSession::writeNv(uint32_t address, std::span<const uint8_t> data) {
  // Oversized data is refused here, so buildWriteNv never cuts the data sent by this session.
  if (data.size() > modem::kNvDataSize) return false;
  return send(modem::buildWriteNv(frame_.data(), address, data));
}

bool ModemSession::readNvCheck(uint32_t address, std::span<const uint8_t> expected) {
  if (expected.size() > modem::kNvDataSize) return false;
  std::array<uint8_t, modem::kReadNvFrameSize> request{};
  const size_t length =
      modem::buildReadNv(request.data(), address, static_cast<uint32_t>(expected.size()));
  if (!send(std::span<const uint8_t>(request.data(), length))) return false;
  std::array<uint8_t, modem::kWriteNvFrameSize> answer{};
  // The answer must be a whole 1032-byte frame. Only the first expected.size() bytes of its data
  // field, from offset 12, are compared; the answer's CRC is not checked.
  return recvExactly(answer.data(), answer.size()) == static_cast<int64_t>(answer.size()) &&
         std::equal(expected.begin(), expected.end(), answer.begin() + modem::kNvDataOffset);
}

ModemSession::VersionRead ModemSession::readVersion(
    std::array<uint8_t, modem::kWriteVersionFrameSize>& answer) {
  std::array<uint8_t, modem::kShortFrameSize> request{};
  const size_t length = modem::buildReadVersion(request.data());
  if (!send(std::span<const uint8_t>(request.data(), length))) return VersionRead::kNotAcknowledged;
  if (recvExactly(answer.data(), answer.size()) != static_cast<int64_t>(answer.size())) {
    return VersionRead::kShort;
  }
  return VersionRead::kRead;
}

}  // namespace zor
