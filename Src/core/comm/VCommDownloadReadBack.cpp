// The modem worker's flash read-back (RunMode 1): the phone sends its flash
// in blocks of 1024 bytes, each accepted (0xAA) or refused (0x55) by the PC,
// and ends with a lone 0xAA; the accepted blocks go to the operator's file.
#include <cerrno>
#include <cstdio>
#include <string>

#include "comm/VCommDownload.h"
#include "comm/worker_texts.h"
#include "log/run_log.h"

namespace zor {
namespace {

// A receive of exactly this many bytes is accepted and written; any other length, apart from the
// lone end byte, is refused.
constexpr size_t kBlockBytes = 1024;
constexpr uint8_t kAccept = 0xAA;
constexpr uint8_t kRefuse = 0x55;
// Equal to kAccept; a receive is taken as the end only when it is exactly this one byte.
constexpr uint8_t kEndOfData = 0xAA;

SaveFileRequest readBackFileRequest(const std::string& portName) {
  SaveFileRequest request;
  request.defaultExtension = "nb0";
  request.filter = "Image Files (*.nb0)|*.nb0|All Files (*.*)|*.*||";
  request.initialDirectory = ".";
  request.askBeforeOverwrite = true;
  request.hideReadOnlyBox = true;
  request.directoryMustExist = true;
  request.portName = portName;
  return request;
}

}  // namespace

// Asks the operator for a target file, where no operator or a cancelled dialog fails at once, then
// opens it, reads the blocks into it and closes it. A failed open or close is logged and shown.
// Success returns kEnded rather than kOk.
CVCommDownload::Step CVCommDownload::ReadBack() {
  std::optional<std::string> path;
  if (operator_ != nullptr) path = operator_->askSaveFile(readBackFileRequest(portName_));
  if (!path) return Step::kFailed;

  // The progress text shown here is closed on every path below, successful or not.
  if (operator_ != nullptr) operator_->showProgressText(this);
  std::FILE* out = std::fopen(path->c_str(), "wb");
  bool ok = false;
  if (out == nullptr) {
    const std::string text = fileErrorText(*path, errno);
    ZOR_LOG(kUnitVCommDownload, kLogError, "%s", text.c_str());
    if (operator_ != nullptr)
      operator_->showMessage(text, MessageButtons::kOk, MessageIcon::kError);
  } else {
    ok = readBlocksInto(out, *path);
    // fclose runs even after a failed read, but its error is reported only when the read went
    // well, so one failure is never reported twice.
    if (std::fclose(out) != 0 && ok) {
      const std::string text = fileErrorText(*path, errno);
      ZOR_LOG(kUnitVCommDownload, kLogError, "%s", text.c_str());
      if (operator_ != nullptr) {
        operator_->showMessage(text, MessageButtons::kOk, MessageIcon::kError);
      }
      ok = false;
    }
  }
  if (operator_ != nullptr) operator_->closeProgressText(this);
  if (!ok) return Step::kFailed;
  emit(kEventImageComplete);
  return Step::kEnded;
}

// Sends the read-flash command once, then answers every received block with one byte and appends
// the accepted blocks to out. It returns true only on the end byte; send or receive errors,
// timeouts, a failed write or a stop return false.
bool CVCommDownload::readBlocksInto(std::FILE* out, const std::string& path) {
  const size_t length = modem::buildShortCommand(frame_.data(), modem::kCmdReadFlash);
  const int64_t sent = comm_.CommSend(frame_.data(), length);
  if (sent != static_cast<int64_t>(length)) {
    ZOR_LOG(kUnitVCommDownload, kLogError, "CommSend failed. llSendLen = %lld, ulFrameLen = %u",
            static_cast<long long>(sent), static_cast<unsigned>(length));
    return false;
  }

  std::array<uint8_t, kBlockBytes> block{};
  // The first block gets readbackFirstMs; the wait changes to readbackNextMs after the first
  // accepted block.
  setReadTimeout(timeouts_.readbackFirstMs);
  int blocks = 0;
  while (running()) {
    const int64_t n = recv(block.data(), block.size());
    if (n < 0) {
      ZOR_LOG(kUnitVCommDownload, kLogError, "CommRecv failed. llRecvLen = %lld",
              static_cast<long long>(n));
      return false;
    }
    if (n == 0) {
      if (!running()) return false;
      ZOR_LOG(kUnitVCommDownload, kLogWarn, "CommRecv time out. llRecvLen = %lld",
              static_cast<long long>(n));
      return false;
    }
    if (n == 1 && block[0] == kEndOfData) return true;

    // E.g. a 700-byte receive gets kRefuse and none of its bytes reach the file.
    const bool whole = n == static_cast<int64_t>(kBlockBytes);
    const uint8_t answer = whole ? kAccept : kRefuse;
    if (const int64_t answered = comm_.CommSend(&answer, 1); answered != 1) {
      ZOR_LOG(kUnitVCommDownload, kLogError, "CommSend failed. llSendLen = %lld, ulFrameLen = %u",
              static_cast<long long>(answered), 1u);
      return false;
    }
    if (!whole) continue;  // the refused bytes are dropped; the phone sends the block again
    if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) {
      const std::string text = fileErrorText(path, errno);
      ZOR_LOG(kUnitVCommDownload, kLogError, "%s", text.c_str());
      if (operator_ != nullptr) {
        operator_->showMessage(text, MessageButtons::kOk, MessageIcon::kError);
      }
      return false;
    }
    // Each block is 1024 bytes, so the count shown is the kilobytes written.
    ++blocks;
    if (operator_ != nullptr) {
      operator_->updateProgressText(this, "Now is reading(" + std::to_string(blocks) + "KB)......");
    }
    if (blocks == 1) setReadTimeout(timeouts_.readbackNextMs);
  }
  // Reached only once the job is stopped.
  return false;
}

}  // namespace zor
