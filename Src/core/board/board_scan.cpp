// The scan of the phone ports: which row a port is offered to (the three
// rules of the download modes), the jobs of rows handed their phone, and the
// release of rows whose phone went away or whose job failed.
#include <algorithm>

#include "board/download_board.h"
#include "board/port_scan.h"

namespace zor {

void DownloadBoard::scanPorts() {
  RuleScope rule(*this, kRuleScan);
  if (rule) scanNow();
}

void DownloadBoard::scanNow() {
  // The whole list first: a row handed its phone during the offers starts
  // its job on a port that the scan may not have reached yet.
  present_ = ports_();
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

bool DownloadBoard::isPresent(const std::string& port) const {
  return !port.empty() && std::any_of(present_.begin(), present_.end(),
                                      [&](const auto& p) { return samePortName(p, port); });
}

bool DownloadBoard::anyRowHasVirtualPort(const std::string& port) const {
  for (int i = 0; i < rowCount_; ++i) {
    if (samePortName(slot(i).row.virtualPortName, port)) return true;
  }
  return false;
}

bool DownloadBoard::anyRowHasPortName(const std::string& port) const {
  for (int i = 0; i < rowCount_; ++i) {
    if (samePortName(slot(i).row.portName, port)) return true;
  }
  return false;
}

bool DownloadBoard::offerPort(const std::string& port) {
  const int m = mode();
  for (int i = 0; i < rowCount_; ++i) {
    PortSlot& s = slot(i);
    // A modem worker without a thread takes no phone.
    if (!s.modem->IsIdle() || !s.modem->Alive()) continue;
    const RowStatus status = s.row.status;
    if (m == kModeUsb && status == RowStatus::kWaitingForPhone) {
      if (offerForUsb(s, port)) return true;
    } else if ((m == kModeComUsb || m == kModeUsbUsb) && status == RowStatus::kSwitchingToUsb) {
      if (offerForHandOver(s, port)) return true;
    } else if (m == kModeUsbUsb && status == RowStatus::kWaitingForPhone) {
      if (offerForUsbUsbBoot(s, port)) return true;
    }
  }
  return false;
}

// Mode "USB": a waiting row takes a phone that runs its USB loader.
bool DownloadBoard::offerForUsb(PortSlot& s, const std::string& port) {
  if (!s.modem->Probe(port, *job_)) return false;
  s.row.virtualPortName = port;
  s.modem->Start(port, job_);
  return true;
}

// A row whose phone left its boot port takes a phone on its USB loader.
bool DownloadBoard::offerForHandOver(PortSlot& s, const std::string& port) {
  const unsigned handOversBefore = handOvers_;
  if (!s.modem->Probe(port, *job_)) return false;
  // A probe whose answer handed the phone over to its row has put an idle
  // worker there; the job starts in that row. The worker now in this slot
  // may be another row's busy one.
  if (handOvers_ != handOversBefore) {
    startHandedOverJobs();
  } else {
    // The row's virtual port is named by the hand-over, once the phone says
    // which boot port it came from.
    s.modem->Start(port, job_);
  }
  return true;
}

// Mode "USB+USB": a waiting row boots a new phone over its first USB port,
// or hands over one that another row booted.
bool DownloadBoard::offerForUsbUsbBoot(PortSlot& s, const std::string& port) {
  if (!s.serial->IsIdle() || anyRowHasPortName(port)) return false;
  const unsigned handOversBefore = handOvers_;
  if (!s.modem->Probe(port, *job_)) {
    // The phone does not run its USB loader yet: boot it over this port.
    s.row.portName = port;
    s.serial->OpenPort(port, job_);
    return true;
  }
  // A phone already on its loader that another row booted: the probe handed
  // it over, and its job starts there.
  if (handOvers_ == handOversBefore) return false;
  startHandedOverJobs();
  return true;
}

void DownloadBoard::startHandedOverJobs() {
  for (int i = 0; i < rowCount_; ++i) {
    PortSlot& s = slot(i);
    if (s.row.status == RowStatus::kOnUsb && s.modem->IsIdle() &&
        isPresent(s.row.virtualPortName)) {
      s.modem->Start(s.row.virtualPortName, job_);
    }
  }
}

void DownloadBoard::releaseRows() {
  for (int i = 0; i < rowCount_; ++i) {
    PortSlot& s = slot(i);
    RowState& row = s.row;
    const bool phoneGone =
        !row.virtualPortName.empty() && !isPresent(row.virtualPortName) && s.serial->IsIdle();
    const bool failedAndIdle = row.status == RowStatus::kFailed && row.virtualPortName.empty() &&
                               s.serial->IsIdle() && s.modem->IsIdle();
    if (!phoneGone && !failedAndIdle) continue;
    row.virtualPortName.clear();
    row.status = RowStatus::kIdle;
    row.label.clear();
    if (!running_ || !autoPolling()) continue;
    if (mode() == kModeComUsb) {
      s.serial->OpenPort(row.portName, job_);
    } else {
      row.portName.clear();
      waitForPhone(i);
    }
  }
}

}  // namespace zor
