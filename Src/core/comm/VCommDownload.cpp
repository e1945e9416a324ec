// The modem worker's life cycle, its frame exchange and the preparation of
// the phone (with the NXP5209 boot-ROM stage). The download itself is in
// VCommDownloadEntries.cpp, the flash read-back in VCommDownloadReadBack.cpp.
#include "comm/VCommDownload.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "comm/modem_answers.h"
#include "comm/worker_texts.h"
#include "image/little_endian.h"
#include "image/platform.h"
#include "image/version_codec.h"
#include "log/run_log.h"
#include "zor/platform/deadline.h"

namespace zor {
namespace {

constexpr uint32_t kBaudRate = CComm::kWorkerBaudRate;
constexpr uint32_t kQueueBytes = CComm::kWorkerQueueBytes;
constexpr uint32_t kAttempts = 3;
// Long reads are cut into slices so a Stop is noticed within one of them.
constexpr uint32_t kReadSliceMs = 100;
// A read cut by its slice while bytes were still arriving goes on for as
// long as they keep coming within this gap.
constexpr uint32_t kReadContinueMs = 2;

constexpr uint32_t kFactoryTestAddress = 0x82000;
constexpr size_t kFactoryTestRecordBytes = 160;
constexpr size_t kFactoryTestFlagsOffset = 136;
constexpr uint32_t kFactoryTestSummaryAddress = 0x81800;
constexpr uint32_t kFlagToDo = 0xFFFF0000;

constexpr const char* kGetComFailed = "GetCom cmd failed!Please look over log!";
constexpr const char* kWriteNvFailed = "Write NV failed!Please look over log!";
constexpr const char* kReadNvFailed = "Failed to read nv item!";

}  // namespace

CVCommDownload::CVCommDownload(WorkerEventSink* sink, OperatorInterface* op)
    : sink_(sink),
      operator_(op),
      nvKeeper_(std::make_unique<NoNvKeeper>()),
      thread_([this] { runJob(); }, kUnitVCommDownload) {}

CVCommDownload::~CVCommDownload() {
  // A job still running ends within one read slice; the thread member goes
  // first and waits for that.
  running_.store(false);
}

void CVCommDownload::setNvKeeper(std::unique_ptr<NvKeeper> keeper) {
  nvKeeper_ = keeper ? std::move(keeper) : std::make_unique<NoNvKeeper>();
}

// --- Board side --------------------------------------------------------------

int CVCommDownload::Start(const std::string& portName, std::shared_ptr<const JobContext> job) {
  // A worker whose thread could not be created never runs a job.
  if (!thread_.alive()) return 0;
  if (!IsIdle()) {
    ZOR_LOG(kUnitVCommDownload, kLogError, "Start on %s refused: a job still runs on %s.",
            portName.c_str(), portName_.c_str());
    return 0;
  }
  portName_ = portName;
  job_ = std::move(job);
  const std::string path = job_ && job_->image ? job_->image->path : std::string();
  imageFile_ = std::fopen(path.c_str(), "rb");
  if (imageFile_ == nullptr) {
    const std::string text = fileErrorText(path, errno);
    ZOR_LOG(kUnitVCommDownload, kLogFatal, "%s", text.c_str());
    if (operator_ != nullptr)
      operator_->showMessage(text, MessageButtons::kOk, MessageIcon::kError);
    job_.reset();
    emit(kEventStartFailed);
    return 0;
  }
  fileOpen_.store(true);
  bytesSent_.store(0);
  running_.store(true);
  thread_.wake();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return 1;
}

int CVCommDownload::Probe(const std::string& portName, const JobContext& job) {
  // The channel belongs to the job while one runs; a worker without a
  // thread takes no phone.
  if (!IsIdle() || !thread_.alive()) return 0;
  // Remembered so that a port byte answered here hands over the right port.
  portName_ = portName;
  running_.store(true);
  if (!comm_.Open(portName, kBaudRate, kQueueBytes, kQueueBytes)) {
    running_.store(false);
    return 0;
  }
  setReadTimeout(timeouts_.frameAnswerMs);
  int ok = 1;
  if (job.options.downloadMode == kModeUsbUsb) {
    std::array<uint8_t, modem::kShortFrameSize> frame{};
    const size_t length = modem::buildShortCommand(frame.data(), modem::kCmdGetCom);
    if (!SendFrameWaitAnswer(frame.data(), static_cast<uint32_t>(length), kAttempts)) {
      setFailureText(kGetComFailed);
      ok = 0;
    }
  }
  running_.store(false);
  comm_.Close();
  return ok;
}

void CVCommDownload::Stop() {
  if (running_.exchange(false)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool CVCommDownload::IsIdle() const {
  return !fileOpen_.load();
}

std::string CVCommDownload::FailureText() const {
  std::lock_guard lock(textMutex_);
  return failureText_;
}

std::string CVCommDownload::WritingText() const {
  std::lock_guard lock(textMutex_);
  return writingText_;
}

void CVCommDownload::ResetFailureText() {
  setFailureText(kDefaultFailureText);
}

std::string CVCommDownload::PortName() const {
  return portName_;
}

void CVCommDownload::setFailureText(std::string text) {
  std::lock_guard lock(textMutex_);
  failureText_ = std::move(text);
}

void CVCommDownload::setWritingText(std::string text) {
  std::lock_guard lock(textMutex_);
  writingText_ = std::move(text);
}

bool CVCommDownload::fail(std::string text) {
  setFailureText(std::move(text));
  return false;
}

void CVCommDownload::emit(uint16_t code, uint16_t value) {
  if (sink_ != nullptr) sink_->handleWorkerEvent(this, makeWorkerEvent(code, value));
}

// --- The job -----------------------------------------------------------------

void CVCommDownload::runJob() {
  Step step = Step::kFailed;
  if (job_ && job_->image) {
    step = Prepare();
    if (step == Step::kOk) step = job_->options.runMode == 1 ? ReadBack() : DoModemDownload();
  }
  // A stopped job ends silently.
  if (step == Step::kFailed && running()) emit(kEventFailed);
  comm_.Close();
  // Running is cleared before the worker reads as idle: a Start that comes
  // the moment it is idle must find its own running flag left alone.
  running_.store(false);
  job_.reset();
  closeImageFile();
}

void CVCommDownload::closeImageFile() {
  if (imageFile_ != nullptr) {
    std::fclose(imageFile_);
    imageFile_ = nullptr;
  }
  fileOpen_.store(false);
}

bool CVCommDownload::isNxp5209() const {
  return job_->image->platform == kPlatformNxp5209;
}

NvJobLink CVCommDownload::nvLink() {
  NvJobLink link;
  link.portName = portName_;
  link.progress = [this](uint16_t progress) { emit(kEventProgress, progress); };
  link.running = [this] { return running(); };
  return link;
}

// --- Frame exchange ----------------------------------------------------------

int64_t CVCommDownload::recv(uint8_t* buffer, size_t count) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = platform::Deadline::afterMs(readTimeoutMs_);
  size_t got = 0;
  for (;;) {
    uint32_t slice = kReadContinueMs;
    if (got == 0) {
      const auto left = static_cast<uint64_t>(deadline.remaining().count());
      slice = static_cast<uint32_t>(std::clamp<uint64_t>(left, 1, kReadSliceMs));
    }
    if (!comm_.SetTimeouts(slice)) return -1;
    const auto started = Clock::now();
    const int64_t n = comm_.CommRecv(buffer + got, count - got);
    if (n < 0) return got > 0 ? static_cast<int64_t>(got) : -1;
    got += static_cast<size_t>(n);
    if (got == count) return static_cast<int64_t>(got);
    const bool cutBySlice = Clock::now() - started >= std::chrono::milliseconds(slice);
    if (n > 0 && cutBySlice) continue;
    if (got > 0) return static_cast<int64_t>(got);  // the line went quiet
    if (!running() || deadline.expired()) return 0;
  }
}

int64_t CVCommDownload::recvExactly(uint8_t* buffer, size_t count) {
  size_t got = 0;
  while (got < count) {
    const int64_t n = recv(buffer + got, count - got);
    if (n < 0) return got > 0 ? static_cast<int64_t>(got) : -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(got);
}

int CVCommDownload::SendFrameWaitAnswer(const uint8_t* frame, uint32_t length, uint32_t attempts) {
  for (uint32_t tried = 0; tried < attempts && running(); ++tried) {
    const int64_t sent = comm_.CommSend(frame, length);
    if (sent != static_cast<int64_t>(length)) {
      ZOR_LOG(kUnitVCommDownload, kLogError, "CommSend failed. llSendLen = %lld, ulFrameLen = %u",
              static_cast<long long>(sent), length);
      return 0;
    }
    uint8_t answer = 0;
    const int64_t received = recv(&answer, 1);
    if (received < 0) {
      ZOR_LOG(kUnitVCommDownload, kLogError, "CommRecv failed. llRecvLen = %lld",
              static_cast<long long>(received));
      return 0;
    }
    if (received == 0) {
      comm_.ReportOtherUsers();
      ZOR_LOG(kUnitVCommDownload, kLogWarn, "CommRecv time out. llRecvLen = %lld",
              static_cast<long long>(received));
      continue;
    }
    const modem::AnswerRow& row = modem::lookupAnswer(answer);
    if (&row == &modem::unknownAnswerRow()) {
      ZOR_LOG(kUnitVCommDownload, kLogWarn, "unknown response. recv %d", answer);
    } else {
      ZOR_LOG(kUnitVCommDownload, row.level, "%s", row.logText);
    }
    switch (row.outcome) {
      case modem::AnswerOutcome::kDone:
        return 1;
      case modem::AnswerOutcome::kPortByte:
        emit(kEventPhoneOnUsb, answer);
        return 1;
      case modem::AnswerOutcome::kFail:
        return 0;
      case modem::AnswerOutcome::kRetry:
        break;
    }
  }
  return 0;
}

bool CVCommDownload::sendShortCommand(uint8_t code, const char* failureText) {
  const size_t length = modem::buildShortCommand(frame_.data(), code);
  if (SendFrameWaitAnswer(frame_.data(), static_cast<uint32_t>(length), kAttempts)) return true;
  return fail(failureText);
}

// --- Preparation -------------------------------------------------------------

CVCommDownload::Step CVCommDownload::Prepare() {
  const DownloadOptions& options = job_->options;
  const int mode = options.downloadMode;
  setFailureText(kDefaultFailureText);
  if (mode == kModeUsb) emit(kEventPhoneAnswered);
  if (isNxp5209() && !BootRomStage()) return Step::kFailed;

  if (!comm_.Open(portName_, kBaudRate, kQueueBytes, kQueueBytes)) {
    emit(kEventPortUnavailable);
    return Step::kEnded;
  }
  setReadTimeout(timeouts_.frameAnswerMs);

  bool ok = sendShortCommand(modem::kCmdGetMode, "GetMode cmd failed!Please look over log!");
  if (ok && mode != kModeUsb) ok = sendShortCommand(modem::kCmdGetCom, kGetComFailed);
  if (ok && options.scanFlash) {
    ok = sendShortCommand(modem::kCmdScanFlash, "Scanflash cmd failed!Please look over log!");
  }
  if (ok) ok = sendShortCommand(modem::kCmdSelfcheck, "Selfcheck cmd failed!Please look over log!");
  if (ok) {
    ok = sendShortCommand(modem::kCmdEraseFlash, "Erashflash cmd failed!Please look over log!");
  }
  if (ok && options.setFTM && mode != kModeUsb) ok = writeFactoryTestRecord();
  if (ok && options.verifyVer && mode == kModeUsb) ok = verifyVersion();
  if (ok && options.flashGps) {
    ok = sendShortCommand(modem::kCmdFlashGps, "Flash Gps cmd failed!Please look over log!");
  }
  return ok ? Step::kOk : Step::kFailed;
}

bool CVCommDownload::writeFactoryTestRecord() {
  std::array<uint8_t, kFactoryTestRecordBytes> record{};
  const auto& words = job_->ftm.flagWord;
  for (size_t i = 0; i < words.size(); ++i) {
    detail::writeLe32(record.data() + kFactoryTestFlagsOffset + 4 * i, words[i]);
  }
  if (!WriteNv(kFactoryTestAddress, record) || !ReadNvCheck(kFactoryTestAddress, record)) {
    return false;
  }
  // Words at 136..156: calibration, final test, board MMI, assembly MMI,
  // antenna, IMEI.
  const bool calibrated = words[0] != kFlagToDo && words[1] != kFlagToDo;
  const bool tested =
      words[2] != 0 || words[3] != 0 || (words[4] != kFlagToDo && words[5] != kFlagToDo);
  std::array<uint8_t, 4> summary{};
  detail::writeLe32(summary.data(), calibrated && tested ? 0xFFFFFFFFu : 0u);
  return WriteNv(kFactoryTestSummaryAddress, summary) &&
         ReadNvCheck(kFactoryTestSummaryAddress, summary);
}

bool CVCommDownload::WriteNv(uint32_t address, std::span<const uint8_t> data) {
  if (data.size() > modem::kNvDataSize) return fail(kWriteNvFailed);
  const size_t length = modem::buildWriteNv(frame_.data(), address, data);
  if (SendFrameWaitAnswer(frame_.data(), static_cast<uint32_t>(length), kAttempts)) return true;
  return fail(kWriteNvFailed);
}

bool CVCommDownload::ReadNvCheck(uint32_t address, std::span<const uint8_t> expected) {
  if (expected.size() > modem::kNvDataSize) return fail(kReadNvFailed);
  std::array<uint8_t, modem::kReadNvFrameSize> request{};
  const size_t length =
      modem::buildReadNv(request.data(), address, static_cast<uint32_t>(expected.size()));
  if (!SendFrameWaitAnswer(request.data(), static_cast<uint32_t>(length), kAttempts)) {
    return fail(kReadNvFailed);
  }
  std::array<uint8_t, modem::kWriteNvFrameSize> answer{};
  if (recvExactly(answer.data(), answer.size()) != static_cast<int64_t>(answer.size()) ||
      !std::equal(expected.begin(), expected.end(), answer.begin() + modem::kNvDataOffset)) {
    return fail(kReadNvFailed);
  }
  return true;
}

CVCommDownload::VersionRead CVCommDownload::readVersion(
    std::array<uint8_t, modem::kWriteVersionFrameSize>& answer) {
  std::array<uint8_t, modem::kShortFrameSize> request{};
  const size_t length = modem::buildReadVersion(request.data());
  if (!SendFrameWaitAnswer(request.data(), static_cast<uint32_t>(length), kAttempts)) {
    return VersionRead::kNotAcknowledged;
  }
  if (recvExactly(answer.data(), answer.size()) != static_cast<int64_t>(answer.size())) {
    return VersionRead::kShort;
  }
  return VersionRead::kRead;
}

bool CVCommDownload::verifyVersion() {
  std::array<uint8_t, modem::kWriteVersionFrameSize> answer{};
  const auto& header = job_->image->header;
  if (readVersion(answer) != VersionRead::kRead ||
      header.bytes.size() < kImageVersionOffset + kImageVersionOfferedBytes ||
      !versionCodec().matches(std::span<const uint8_t>(answer).subspan(4), header.versionBytes())) {
    return fail("Verifying version number failed!");
  }
  return true;
}

// --- NXP5209 boot ROM --------------------------------------------------------

bool CVCommDownload::BootRomStage() {
  const DownloadOptions& options = job_->options;
  nvKeeper_->beginJob();
  if (options.downloadMode != kModeUsb) return true;

  std::this_thread::sleep_for(std::chrono::milliseconds(timeouts_.bootRomSettleMs));
  const int mode = queryBootRomMode();
  if (mode != modem::kBootRomDownloadMode) {
    char text[64];
    std::snprintf(text, sizeof text, "UE not entry download mode!(Mode = 0x%02X)",
                  static_cast<unsigned>(mode < 0 ? 0 : mode));
    return fail(text);
  }
  if (options.retainNV && options.downloadType != kTypeAp) nvKeeper_->backup(nvLink());
  if (!sendBootRomCommand(modem::kBootRomStartIpl)) return fail("Ipl Download Cmd failed!");
  return true;
}

int CVCommDownload::queryBootRomMode() {
  if (!comm_.Open(portName_, kBaudRate, kQueueBytes, kQueueBytes)) return -1;
  setReadTimeout(timeouts_.frameAnswerMs);
  std::array<uint8_t, modem::kBootRomCommandSize> command{};
  modem::buildBootRomCommand(command.data(), modem::kBootRomGetMode);
  std::array<uint8_t, modem::kBootRomModeAnswerSize> answer{};
  int mode = -1;
  if (comm_.CommSend(command.data(), command.size()) == static_cast<int64_t>(command.size()) &&
      recvExactly(answer.data(), answer.size()) == static_cast<int64_t>(answer.size()) &&
      answer[0] == 0xAA && answer[1] == modem::kBootRomLead &&
      answer[2] == modem::kBootRomGetMode && answer[3] == 0x00) {
    mode = answer[4];
  }
  comm_.Close();
  return mode;
}

bool CVCommDownload::sendBootRomCommand(uint8_t code) {
  if (!comm_.Open(portName_, kBaudRate, kQueueBytes, kQueueBytes)) return false;
  std::array<uint8_t, modem::kBootRomCommandSize> command{};
  modem::buildBootRomCommand(command.data(), code);
  const bool sent =
      comm_.CommSend(command.data(), command.size()) == static_cast<int64_t>(command.size());
  // Closing lets the command leave the line before the port goes.
  comm_.Close();
  return sent;
}

}  // namespace zor
