#include "comm/CommDownload.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "comm/boot_frames.h"
#include "comm/worker_texts.h"
#include "image/entry_types.h"
#include "log/run_log.h"
#include "worker/port_byte.h"
#include "zor/platform/device_map.h"
#include "zor/platform/port_users.h"

namespace zor {
namespace {

// Why a port that exists cannot be opened, in the operator's words.
std::string openFailureReason(int error, const std::string& portName) {
  if (error == ENOTTY) return "not a serial device";
  if (error == EACCES) {
    const std::string path = platform::lookupPort(portName).value_or(std::string());
    if (std::string advice = platform::permissionAdvice(path); !advice.empty()) return advice;
  }
  return platform::errorText(error);
}

}  // namespace

CCommDownload::CCommDownload(WorkerEventSink* sink, OperatorInterface* op)
    : sink_(sink), operator_(op), thread_([this] { runJob(); }, kUnitCommDownload) {}

CCommDownload::~CCommDownload() {
  // A job still running ends at its next frame; the thread member is
  // destroyed first and waits for that.
  running_.store(false);
}

bool CCommDownload::OpenImageFile(const std::string& path) {
  CloseImageFile();
  imageFile_ = std::fopen(path.c_str(), "rb");
  fileOpen_.store(imageFile_ != nullptr);
  return imageFile_ != nullptr;
}

void CCommDownload::CloseImageFile() {
  if (imageFile_ != nullptr) {
    std::fclose(imageFile_);
    imageFile_ = nullptr;
  }
  fileOpen_.store(false);
}

void CCommDownload::runJob() {
  DoDownload();
  comm_.Close();
  // Running is cleared before the worker reads as idle: a start that comes
  // as soon as it is idle must not have its running flag cleared by the end
  // of the job before.
  running_.store(false);
  CloseImageFile();
}

int CCommDownload::OpenPort(const std::string& portName, std::shared_ptr<const JobContext> job) {
  // The channel and the file belong to a job still finishing.
  if (!IsIdle()) return 0;
  // A worker whose thread could not be created never runs: its row cannot
  // use the port.
  if (!thread_.alive()) {
    emit(kEventPortUnavailable);
    return 0;
  }
  while (!comm_.Open(portName, CComm::kWorkerBaudRate, CComm::kWorkerQueueBytes,
                     CComm::kWorkerQueueBytes)) {
    const bool absent = comm_.lastError() == platform::kErrorFileNotFound;
    if (!absent && operator_ != nullptr) {
      operator_->noteReason(openFailureReason(comm_.lastError(), portName));
    }
    if (absent || operator_ == nullptr ||
        operator_->showMessage(formatMessage("Can't open %s!\t", portName),
                               MessageButtons::kRetryCancel,
                               MessageIcon::kWarning) != MessageAnswer::kRetry) {
      emit(kEventPortUnavailable);
      return 0;
    }
  }
  job_ = std::move(job);
  image_ = job_ ? job_->image : nullptr;
  const std::string imagePath = image_ ? image_->path : std::string();
  if (!OpenImageFile(imagePath)) {
    const std::string text = fileErrorText(imagePath, errno);
    ZOR_LOG(kUnitCommDownload, kLogFatal, "%s", text.c_str());
    if (operator_ != nullptr) {
      operator_->showMessage(text, MessageButtons::kOk, MessageIcon::kError);
    }
    comm_.Close();
    return 0;
  }
  // The port byte is set before the thread runs, which reads it.
  SetPortByte(portName);
  bytesSent_.store(0);
  running_.store(true);
  thread_.wake();
  emit(kEventStarted);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return 1;
}

void CCommDownload::Stop() {
  if (running_.exchange(false)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void CCommDownload::SetPortByte(const std::string& portName) {
  portByte_ = portByteOf(portName);
}

void CCommDownload::emit(uint16_t code, uint16_t value) {
  if (sink_ != nullptr) sink_->handleWorkerEvent(this, makeWorkerEvent(code, value));
}

int CCommDownload::SendFrameWaitAck(const uint8_t* frame, uint32_t length, uint32_t attempts) {
  if (attempts == 0) return 0;
  for (uint32_t tried = 0; running_.load() && (attempts == kUnlimitedAttempts || tried < attempts);
       ++tried) {
    int64_t sent = comm_.CommSend(frame, length);
    if (sent != static_cast<int64_t>(length)) {
      ZOR_LOG(kUnitCommDownload, kLogError, "CommSend failed. llSendLen = %lld, ulFrameLen = %u",
              static_cast<long long>(sent), length);
      return 0;
    }
    int64_t received = comm_.CommRecv(answer_.data(), 1);
    if (received < 0) {
      ZOR_LOG(kUnitCommDownload, kLogError, "CommRecv failed. llRecvLen = %lld",
              static_cast<long long>(received));
      return 0;
    }
    if (received == 0) {
      comm_.ReportOtherUsers();
      ZOR_LOG(kUnitCommDownload, kLogWarn, "CommRecv time out. llRecvLen = %lld",
              static_cast<long long>(received));
      continue;
    }
    switch (answer_[0]) {
      case boot::kAck:
        ZOR_LOG(kUnitCommDownload, kLogInfo, "recv ACK.");
        return 1;
      case boot::kNak:
        ZOR_LOG(kUnitCommDownload, kLogWarn, "recv NAK.");
        break;
      default:
        ZOR_LOG(kUnitCommDownload, kLogWarn, "unknown response. recv %d", answer_[0]);
        break;
    }
  }
  return 0;
}

int CCommDownload::failureExit() {
  // A stopped job is not a failed one.
  if (running_.load()) emit(kEventFailed);
  return 0;
}

bool CCommDownload::readPayload(uint64_t offset, size_t available, size_t count) {
  uint8_t* payload = frame_.data() + boot::kPayloadOffset;
  size_t fromFile = std::min(available, count);
  // Frames of an entry follow one another in the file: seek only when the
  // position differs, so the file stays buffered between frames.
  const bool positioned = imageFile_ != nullptr && ftello(imageFile_) == static_cast<off_t>(offset);
  if (imageFile_ == nullptr ||
      (!positioned && fseeko(imageFile_, static_cast<off_t>(offset), SEEK_SET) != 0) ||
      std::fread(payload, 1, fromFile, imageFile_) != fromFile) {
    ZOR_LOG(kUnitCommDownload, kLogError, "ReadFile of the image failed at offset %llu: %s",
            static_cast<unsigned long long>(offset), std::strerror(errno));
    return false;
  }
  // The slot of the port byte lies past the entry's own data.
  std::fill(payload + fromFile, payload + count, 0);
  return true;
}

int CCommDownload::sendEntry(uint8_t type, uint32_t size, uint32_t loadAddress, uint32_t dataOffset,
                             uint64_t& byteTotal) {
  // The USB loader carries one more byte: the port byte.
  const uint64_t announced = type == 2 ? uint64_t{size} + 1 : size;
  const size_t headerLength =
      boot::buildHeaderFrame(frame_.data(), type, static_cast<uint32_t>(announced), loadAddress);
  if (type == 1) {
    // Keep offering the first frame until a phone in its boot ROM answers.
    comm_.SetTimeouts(kFirstFrameTimeoutMs);
    int acked =
        SendFrameWaitAck(frame_.data(), static_cast<uint32_t>(headerLength), kUnlimitedAttempts);
    comm_.SetTimeouts(CComm::kDefaultReadTimeoutMs);
    if (!acked) return failureExit();
    emit(kEventPhoneAnswered);
  } else if (!SendFrameWaitAck(frame_.data(), static_cast<uint32_t>(headerLength),
                               kFrameAttempts)) {
    return failureExit();
  }
  emit(kEventPartStarts, type);

  const uint64_t bootTotal = image_->bootBytes;
  uint64_t remaining = announced;
  uint64_t sentOfEntry = 0;
  uint8_t sequence = 1;
  while (remaining > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(remaining, boot::kMaxPayload));
    const size_t available =
        static_cast<size_t>(std::min<uint64_t>(size - std::min<uint64_t>(sentOfEntry, size), n));
    if (!readPayload(uint64_t{dataOffset} + sentOfEntry, available, n)) return failureExit();
    if (type == 2 && n == remaining) frame_[boot::kPayloadOffset + n - 1] = portByte_;
    const size_t frameLength = boot::finishDataFrame(frame_.data(), sequence, n);
    if (!SendFrameWaitAck(frame_.data(), static_cast<uint32_t>(frameLength), kFrameAttempts)) {
      return failureExit();
    }
    byteTotal += n;
    bytesSent_.fetch_add(n);
    // The port byte is sent but is no part of the boot total: clamp so a
    // small boot part never shows more than 100 %.
    uint64_t percent = bootTotal == 0 ? 100 : byteTotal * 100 / bootTotal;
    emit(kEventProgress, static_cast<uint16_t>(std::min<uint64_t>(percent, 100)));
    ++sequence;
    sentOfEntry += n;
    remaining -= n;
  }
  const size_t endLength = boot::buildEndFrame(frame_.data(), sequence);
  if (!SendFrameWaitAck(frame_.data(), static_cast<uint32_t>(endLength), kFrameAttempts)) {
    return failureExit();
  }
  return 1;
}

int CCommDownload::DoDownload() {
  if (!image_) return failureExit();
  uint64_t byteTotal = 0;
  for (const ImageEntry& entry : image_->header.entries) {
    if (!isBootEntry(entry.type)) continue;
    if (!sendEntry(entry.type, entry.size, entry.loadAddress, entry.offset, byteTotal)) return 0;
  }
  emit(kEventBootDone);
  return 1;
}

}  // namespace zor
