// The modem job's flash read-back (RunMode 1): the phone sends its flash in
// blocks of 1024 bytes, each accepted (0xAA) or refused (0x55) by the PC,
// and ends with a lone 0xAA; the accepted blocks go to the operator's file.
#include <cerrno>
#include <cstdio>
#include <string>

#include "comm/modem_job.h"
#include "comm/read_back_questions.h"
#include "log/run_log.h"
#include "worker/worker_event.h"

namespace zor {
namespace {

// A whole block is exactly this long; a read of any other length is refused.
constexpr size_t kBlockBytes = 1024;
constexpr uint8_t kAccept = 0xAA;
constexpr uint8_t kRefuse = 0x55;
// The same byte as kAccept, told apart only by arriving as a read of one byte.
constexpr uint8_t kEndOfData = 0xAA;

}  // namespace

// A cancelled file choice fails the step before the progress window opens; once it is open, it is
// closed whatever the outcome.
ModemJob::Step ModemJob::readBack() {
  ReadBackQuestions questions(parts_.op, parts_.owner);
  const std::optional<std::string> path = questions.askFile(portName_);
  if (!path) return Step::kFailed;

  questions.openProgress();
  std::FILE* out = std::fopen(path->c_str(), "wb");
  bool ok = false;
  if (out == nullptr) {
    questions.fileError(*path, errno);
  } else {
    ok = readBlocksInto(out, questions, *path);
    // A failing fclose can lose buffered data, so it fails a read that otherwise went well; after
    // an earlier failure it stays quiet, so only the first error is reported.
    if (std::fclose(out) != 0 && ok) {
      questions.fileError(*path, errno);
      ok = false;
    }
  }
  questions.closeProgress();
  if (!ok) return Step::kFailed;
  signals_.emit(kEventImageComplete);
  return Step::kEnded;
}

bool ModemJob::readBlocksInto(std::FILE* out, ReadBackQuestions& questions,
                              const std::string& path) {
  // The read-flash command is sent without waiting for an answer byte; the phone's reply is the
  // first block itself.
  const size_t length = modem::buildShortCommand(session_.frame(), modem::kCmdReadFlash);
  if (!sendUnanswered(std::span<const uint8_t>(session_.frame(), length))) return false;

  std::array<uint8_t, kBlockBytes> block{};
  // The first block gets readbackFirstMs; after the first accepted block the wait switches to
  // readbackNextMs.
  session_.setReadTimeout(parts_.timeouts.readbackFirstMs);
  int blocks = 0;
  while (signals_.running()) {
    const int64_t n = session_.recv(block.data(), block.size());
    if (n < 0) {
      ZOR_LOG(kUnitVCommDownload, kLogError, "CommRecv failed. llRecvLen = %lld",
              static_cast<long long>(n));
      return false;
    }
    // A time-out fails the read, but it is logged only while the job still runs, so a stop is not
    // reported as a time-out.
    if (n == 0) {
      if (signals_.running()) {
        ZOR_LOG(kUnitVCommDownload, kLogWarn, "CommRecv time out. llRecvLen = %lld",
                static_cast<long long>(n));
      }
      return false;
    }
    // A read of one byte holding 0xAA is the end marker and ends the read successfully.
    if (n == 1 && block[0] == kEndOfData) return true;

    const bool whole = n == static_cast<int64_t>(kBlockBytes);
    const uint8_t answer = whole ? kAccept : kRefuse;
    if (!sendUnanswered(std::span<const uint8_t>(&answer, 1))) return false;
    if (!whole) continue;  // the refused bytes are dropped; the phone sends the block again
    if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) {
      questions.fileError(path, errno);
      return false;
    }
    // blocks counts accepted 1024-byte blocks, so it equals the kilobytes read: after the third
    // block the text shows 3KB.
    questions.showKilobytesRead(++blocks);
    if (blocks == 1) session_.setReadTimeout(parts_.timeouts.readbackNextMs);
  }
  // The job was stopped before the end marker arrived, so the read fails.
  return false;
}

// A short or failed write is logged with both counts and fails the caller.
bool ModemJob::sendUnanswered(std::span<const uint8_t> bytes) {
  const int64_t sent = channel_.write(bytes.data(), bytes.size());
  if (sent == static_cast<int64_t>(bytes.size())) return true;
  ZOR_LOG(kUnitVCommDownload, kLogError, "CommSend failed. llSendLen = %lld, ulFrameLen = %u",
          static_cast<long long>(sent), static_cast<unsigned>(bytes.size()));
  return false;
}

}  // namespace zor
