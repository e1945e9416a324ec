#include "board/download_board.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "board/port_scan.h"
#include "image/entry_types.h"
#include "image/platform.h"
#include "zor/platform/system.h"

namespace zor {
namespace {

bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

DownloadBoard::DownloadBoard(OperatorInterface& op, BoardObserver* observer)
    : operator_(op),
      observer_(observer),
      events_([this](const void* worker, uint32_t event) { handleEvent(worker, event); }),
      station_(platform::hostName()),
      user_(platform::userName()) {
  for (auto& slot : slots_) {
    slot.serial = std::make_unique<CCommDownload>(&events_, &operator_);
    slot.modem = std::make_unique<CVCommDownload>(&events_, &operator_);
  }
}

DownloadBoard::~DownloadBoard() {
  for (auto& slot : slots_) {
    slot.serial->Stop();
    slot.modem->Stop();
  }
  // Workers still finishing must not wait for a board that is going away.
  events_.close();
}

void DownloadBoard::setNvKeepers(const std::function<std::unique_ptr<NvKeeper>()>& make) {
  for (auto& slot : slots_) slot.modem->setNvKeeper(make());
}

void DownloadBoard::setJob(std::shared_ptr<const JobContext> job) {
  job_ = std::move(job);
}

int DownloadBoard::mode() const {
  return job_ ? job_->options.downloadMode : kModeUsb;
}

bool DownloadBoard::autoPolling() const {
  if (autoPollingOverride_) return *autoPollingOverride_;
  return job_ && job_->options.autoPolling != 0;
}

int DownloadBoard::imagePlatform() const {
  return job_ && job_->image ? job_->image->platform : kPlatformUnknown;
}

ModemWorkerTexts DownloadBoard::modemTexts(int index) const {
  const auto& modem = *slots_[static_cast<size_t>(index)].modem;
  return {modem.FailureText(), modem.WritingText()};
}

void DownloadBoard::buildRows() {
  for (auto& slot : slots_) {
    slot.row = RowState{};
    slot.rowTimer.reset();
  }
  rowCount_ = 0;
  if (!job_) return;
  const DownloadOptions& options = job_->options;
  // The options dialog refuses other counts; stay inside the slots anyway.
  const int count = std::clamp(options.comUsbNum, 0, kCustomPortCount);
  std::vector<std::string> names;
  if (options.downloadMode == kModeComUsb) {
    if (options.com1 != 0) names.emplace_back("COM1");
    if (options.com2 != 0) names.emplace_back("COM2");
    for (int i = 0; i < count; ++i) names.push_back(options.customCom[static_cast<size_t>(i)]);
  } else {
    names.assign(static_cast<size_t>(count), std::string());
  }
  rowCount_ = static_cast<int>(std::min<size_t>(names.size(), kSlotCount));
  for (int i = 0; i < rowCount_; ++i) slots_[static_cast<size_t>(i)].row.portName = names[i];
}

void DownloadBoard::setRunning(bool running) {
  if (running_ == running) return;
  running_ = running;
  if (observer_ != nullptr) observer_->runningChanged(running);
}

void DownloadBoard::waitForPhone(int index) {
  auto& slot = slots_[static_cast<size_t>(index)];
  slot.row.status = kStatusWaitingForPhone;
  slot.jobStart.reset();
  // A failure text left by an earlier job or a probe must not show for a
  // later failure of this row's boot part.
  slot.modem->ResetFailureText();
}

void DownloadBoard::run() {
  if (running_ || !job_) return;
  present_ = listPhonePorts();
  for (int i = 0; i < rowCount_; ++i) slots_[static_cast<size_t>(i)].row.reset();
  if (mode() == kModeComUsb) {
    for (int i = 0; i < rowCount_; ++i) {
      auto& slot = slots_[static_cast<size_t>(i)];
      slot.modem->ResetFailureText();
      // A configured port that is a phone's USB port right now is no boot
      // port: the prefixed name cannot be opened and the row shows it.
      std::string name = slot.row.portName;
      if (isPresent(name)) name = "(V)" + name;
      slot.serial->OpenPort(name, job_);
    }
  } else {
    for (int i = 0; i < rowCount_; ++i) waitForPhone(i);
  }
  setRunning(true);
}

void DownloadBoard::beginStop() {
  for (auto& slot : slots_) {
    slot.serial->Stop();
    slot.modem->Stop();
  }
  setRunning(false);
  stopping_ = true;
}

bool DownloadBoard::stopFinished() {
  if (!stopping_) return true;
  for (const auto& slot : slots_) {
    if (!slot.serial->IsIdle() || !slot.modem->IsIdle()) return false;
  }
  for (auto& slot : slots_) {
    slot.row.reset();
    slot.rowTimer.reset();
  }
  stopping_ = false;
  return true;
}

void DownloadBoard::stopAndWait() {
  beginStop();
  while (!stopFinished()) {
    events_.waitAndProcess(platform::Deadline::after(std::chrono::milliseconds(100)));
  }
}

void DownloadBoard::tick() {
  if (!running_) return;
  for (int i = 0; i < rowCount_; ++i) {
    auto& row = slots_[static_cast<size_t>(i)].row;
    if (row.countsTime()) ++row.elapsed;
  }
  scanPorts();
  bool ended = true;
  for (int i = 0; i < rowCount_; ++i) {
    const int status = slots_[static_cast<size_t>(i)].row.status;
    if (status != kStatusIdle && status != kStatusPortUnavailable) ended = false;
  }
  if (ended) setRunning(false);
}

void DownloadBoard::pollTimers() {
  for (auto& slot : slots_) {
    if (slot.rowTimer && slot.rowTimer->expired()) {
      slot.rowTimer.reset();
      handleEvent(slot.serial.get(), makeWorkerEvent(kEventFailed));
    }
  }
}

bool DownloadBoard::isPresent(const std::string& port) const {
  return !port.empty() && std::any_of(present_.begin(), present_.end(),
                                      [&](const auto& p) { return sameName(p, port); });
}

bool DownloadBoard::anyRowHasVirtualPort(const std::string& port) const {
  for (int i = 0; i < rowCount_; ++i) {
    if (sameName(slots_[static_cast<size_t>(i)].row.virtualPortName, port)) return true;
  }
  return false;
}

bool DownloadBoard::anyRowHasPortName(const std::string& port) const {
  for (int i = 0; i < rowCount_; ++i) {
    if (sameName(slots_[static_cast<size_t>(i)].row.portName, port)) return true;
  }
  return false;
}

bool DownloadBoard::offerPort(const std::string& port) {
  const int m = mode();
  for (int i = 0; i < rowCount_; ++i) {
    auto& slot = slots_[static_cast<size_t>(i)];
    RowState& row = slot.row;
    // A modem worker without a thread takes no phone.
    const bool modemFree = slot.modem->IsIdle() && slot.modem->Alive();
    if (m == kModeUsb && row.status == kStatusWaitingForPhone && modemFree &&
        slot.modem->Probe(port, *job_)) {
      row.virtualPortName = port;
      slot.modem->Start(port, job_);
      return true;
    }
    if ((m == kModeComUsb || m == kModeUsbUsb) && row.status == kStatusSwitchingToUsb &&
        modemFree) {
      const unsigned handOversBefore = handOvers_;
      if (!slot.modem->Probe(port, *job_)) continue;
      // A probe whose answer handed the phone over to its row has put an
      // idle worker there; the job starts in that row. The worker now in
      // this slot may be another row's busy one.
      if (handOvers_ != handOversBefore) {
        startHandedOverJobs();
      } else {
        // The row's virtual port is named by the hand-over, once the phone
        // says which boot port it came from.
        slot.modem->Start(port, job_);
      }
      return true;
    }
    if (m == kModeUsbUsb && row.status == kStatusWaitingForPhone && slot.serial->IsIdle() &&
        modemFree && !anyRowHasPortName(port)) {
      const unsigned handOversBefore = handOvers_;
      if (!slot.modem->Probe(port, *job_)) {
        // The phone does not run its USB loader yet: boot it over this port.
        row.portName = port;
        slot.serial->OpenPort(port, job_);
        return true;
      }
      // A phone already on its loader that another row booted: the probe
      // handed it over, and its job starts there.
      if (handOvers_ != handOversBefore) {
        startHandedOverJobs();
        return true;
      }
    }
  }
  return false;
}

void DownloadBoard::startHandedOverJobs() {
  for (int i = 0; i < rowCount_; ++i) {
    auto& slot = slots_[static_cast<size_t>(i)];
    if (slot.row.status == kStatusOnUsb && slot.modem->IsIdle() &&
        isPresent(slot.row.virtualPortName)) {
      slot.modem->Start(slot.row.virtualPortName, job_);
    }
  }
}

void DownloadBoard::scanPorts() {
  bool opened = false;
  // The whole list first: a row handed its phone during the offers starts
  // its job on a port that the scan may not have reached yet.
  present_ = listPhonePorts(&opened);
  if (running_ && job_) {
    for (const auto& port : present_) {
      if (!anyRowHasVirtualPort(port)) offerPort(port);
    }
    // Whatever order probes and hand-overs took, a row whose phone is on
    // USB with no job running gets one; its timer was stopped by the
    // hand-over, so nothing else would ever move it on.
    startHandedOverJobs();
  }
  releaseRows();
}

void DownloadBoard::releaseRows() {
  for (int i = 0; i < rowCount_; ++i) {
    auto& slot = slots_[static_cast<size_t>(i)];
    RowState& row = slot.row;
    const bool phoneGone =
        !row.virtualPortName.empty() && !isPresent(row.virtualPortName) && slot.serial->IsIdle();
    const bool failedAndIdle = row.status == kStatusFailed && row.virtualPortName.empty() &&
                               slot.serial->IsIdle() && slot.modem->IsIdle();
    if (!phoneGone && !failedAndIdle) continue;
    row.virtualPortName.clear();
    row.status = kStatusIdle;
    row.label.clear();
    if (!running_ || !autoPolling()) continue;
    if (mode() == kModeComUsb) {
      slot.serial->OpenPort(row.portName, job_);
    } else {
      row.portName.clear();
      waitForPhone(i);
    }
  }
}

int DownloadBoard::rowOfWorker(const void* worker) const {
  for (int i = 0; i < kSlotCount; ++i) {
    const auto& slot = slots_[static_cast<size_t>(i)];
    if (slot.serial.get() == worker || slot.modem.get() == worker) return i;
  }
  return -1;
}

void DownloadBoard::countResult(bool failed) {
  ++total_;
  if (failed) ++errors_;
  if (observer_ != nullptr) observer_->statisticsChanged(total_, errors_);
}

void DownloadBoard::recordResult(int index, const void* worker, bool success) {
  auto& slot = slots_[static_cast<size_t>(index)];
  JobResult result;
  result.endTime = platform::localTimeIso8601();
  result.station = station_;
  result.user = user_;
  result.row = index + 1;
  result.com = slot.row.portName;
  result.virtualPort = slot.row.virtualPortName;
  result.mode = mode();
  if (job_) {
    result.type = job_->options.downloadType;
    if (job_->image) {
      result.image = job_->image->path;
      result.imageCrc = job_->image->header.info.storedCrc;
      result.hardwareVersion = job_->image->versionText;
    }
  }
  // The boot part went out through the row's own serial worker; the rest
  // through the modem worker that ended the job, if one did.
  if (mode() != kModeUsb) result.bytesSent += slot.serial->BytesSent();
  if (worker == slot.modem.get()) result.bytesSent += slot.modem->BytesSent();
  if (slot.jobStart) {
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - *slot.jobStart).count();
  }
  slot.jobStart.reset();
  result.success = success;
  if (!success) result.failureText = slot.modem->FailureText();
  results_.append(result);
}

void DownloadBoard::handOver(int fromRow, uint8_t portByte) {
  char name[16];
  std::snprintf(name, sizeof name, "COM%d", static_cast<int>(portByte) - 208);
  for (int j = 0; j < rowCount_; ++j) {
    auto& target = slots_[static_cast<size_t>(j)];
    if (!sameName(target.row.portName, name)) continue;
    target.rowTimer.reset();
    std::swap(target.modem, slots_[static_cast<size_t>(fromRow)].modem);
    target.row.virtualPortName = target.modem->PortName();
    target.row.status = kStatusOnUsb;
    ++handOvers_;
    return;
  }
  // No row booted this phone: its row fails by its timer.
}

void DownloadBoard::handleEvent(const void* worker, uint32_t event) {
  const int index = rowOfWorker(worker);
  if (index < 0) return;
  const uint16_t code = workerEventCode(event);
  const uint16_t value = workerEventValue(event);
  auto& slot = slots_[static_cast<size_t>(index)];
  RowState& row = slot.row;
  switch (code) {
    case kEventStartFailed:
      row.status = kStatusIdle;
      break;
    case kEventPortUnavailable:
      row.status = kStatusPortUnavailable;
      row.result = kResultNone;
      break;
    case kEventStarted:
      waitForPhone(index);
      break;
    case kEventPhoneAnswered:
      row.status = kStatusPhoneAnswered;
      slot.jobStart = std::chrono::steady_clock::now();
      row.progress = 0;
      row.elapsed = 0;
      row.result = kResultNone;
      break;
    case kEventBootDone:
      row.status = kStatusSwitchingToUsb;
      slot.rowTimer = platform::Deadline::after(rowTimeout_);
      break;
    case kEventPhoneOnUsb:
      handOver(index, static_cast<uint8_t>(value));
      break;
    case kEventErasing:
    case kEventErased:
    case kEventWriting:
      row.status = code;
      break;
    case kEventProgress:
      row.status = kStatusDownloading;
      row.progress = value;
      row.result = kResultNone;
      break;
    case kEventImageComplete:
      row.status = kStatusDone;
      row.result = kResultSuccess;
      countResult(false);
      recordResult(index, worker, true);
      break;
    case kEventFailed:
      row.status = kStatusFailed;
      row.result = kResultFailure;
      countResult(true);
      recordResult(index, worker, false);
      break;
    case kEventPartStarts:
      row.label = std::string(entryTypeLabel(value));
      break;
    default:
      break;
  }
  if (observer_ != nullptr) observer_->workerEventHandled(index, code, value);
}

}  // namespace zor
