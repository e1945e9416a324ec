// Worker events and row timers: how a row moves through its phases, the
// hand-over of a phone to the row it was booted on, and the count and
// record of every job that ends.
#include "board/download_board.h"
#include "board/port_scan.h"
#include "board/row_events.h"
#include "image/entry_types.h"
#include "worker/port_byte.h"
#include "zor/platform/system.h"

namespace zor {

void DownloadBoard::pollTimers() {
  RuleScope rule(*this, kRulePoll);
  if (rule) pollTimersNow();
}

void DownloadBoard::pollTimersNow() {
  for (auto& s : slots_) {
    if (s.rowTimer && s.rowTimer->expired()) {
      s.rowTimer.reset();
      handleEvent(s.serial->eventSource(), makeWorkerEvent(kEventFailed));
    }
  }
}

void DownloadBoard::countResult(bool failed) {
  ++total_;
  if (failed) ++errors_;
  if (observer_ != nullptr) observer_->statisticsChanged(total_, errors_);
}

void DownloadBoard::recordResult(int index, const void* worker, bool success) {
  PortSlot& s = slot(index);
  JobResult result;
  result.endTime = platform::localTimeIso8601();
  result.station = station_;
  result.user = user_;
  result.row = index + 1;
  result.com = s.row.portName;
  result.virtualPort = s.row.virtualPortName;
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
  if (mode() != kModeUsb) result.bytesSent += s.serial->BytesSent();
  if (worker == s.modem->eventSource()) result.bytesSent += s.modem->BytesSent();
  if (s.jobStart) {
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - *s.jobStart).count();
  }
  s.jobStart.reset();
  result.success = success;
  if (!success) result.failureText = s.modem->FailureText();
  results_.append(result);
}

void DownloadBoard::handOver(int fromRow, uint8_t portByte) {
  const std::string name = portNameOf(portByte);
  for (int j = 0; j < rowCount_; ++j) {
    PortSlot& target = slot(j);
    if (!samePortName(target.row.portName, name)) continue;
    target.rowTimer.reset();
    std::swap(target.modem, slot(fromRow).modem);
    target.row.virtualPortName = target.modem->PortName();
    target.row.status = RowStatus::kOnUsb;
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
  PortSlot& s = slot(index);
  RowState& row = s.row;
  if (auto status = statusAfterEvent(code)) row.status = *status;
  switch (code) {
    case kEventPortUnavailable:
    case kEventProgress:
      row.result = kResultNone;
      if (code == kEventProgress) row.progress = value;
      break;
    case kEventStarted:
      waitForPhone(index);
      break;
    case kEventPhoneAnswered:
      s.jobStart = std::chrono::steady_clock::now();
      row.progress = 0;
      row.elapsed = 0;
      row.result = kResultNone;
      break;
    case kEventBootDone:
      s.rowTimer = platform::Deadline::after(rowTimeout_);
      break;
    case kEventPhoneOnUsb:
      handOver(index, static_cast<uint8_t>(value));
      break;
    case kEventImageComplete:
    case kEventFailed: {
      const bool success = code == kEventImageComplete;
      row.result = success ? kResultSuccess : kResultFailure;
      countResult(!success);
      recordResult(index, worker, success);
      break;
    }
    case kEventPartStarts:
      row.label = std::string(entryTypeLabel(value));
      break;
    default:
      break;
  }
  if (observer_ != nullptr) observer_->workerEventHandled(index, code, value);
}

}  // namespace zor
