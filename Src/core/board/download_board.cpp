/*
 * Builds the rows, runs and stops jobs and drives the board's tick, with worker events reaching
 * handleEvent through the queue made here. Each entry point opens a RuleScope: the outermost one
 * holds the queue. A tick, poll or event batch asked for meanwhile is only flagged, and
 * runDeferredRules runs it when that scope ends. service() sleeps on the queue until an event, a
 * row timer or the tick is due. Stopping takes two steps: beginStop() stops the workers, and
 * stopFinished() resets the rows once all of them are idle.
 */
#include "board/download_board.h"

#include <algorithm>
#include <utility>

#include "image/platform.h"
#include "zor/platform/system.h"

namespace zor {

DownloadBoard::DownloadBoard(OperatorInterface& op, BoardObserver* observer,
                             const WorkerFactory& workers, PortLister ports)
    : operator_(op),
      observer_(observer),
      ports_(std::move(ports)),
      events_([this](const void* worker, uint32_t event) { handleEvent(worker, event); }),
      station_(platform::hostName()),
      user_(platform::userName()) {
  // Every slot gets both workers whether or not a row uses it, and all of them report to the same
  // queue.
  for (auto& s : slots_) {
    s.serial = workers.makeBootWorker(events_, operator_);
    s.modem = workers.makeModemWorker(events_, operator_);
  }
}

DownloadBoard::~DownloadBoard() {
  for (auto& s : slots_) {
    s.serial->Stop();
    s.modem->Stop();
  }
  // Workers still finishing must not wait for a board that is going away.
  events_.close();
}

DownloadBoard::RuleScope::RuleScope(DownloadBoard& board, Rule rule) : board_(board) {
  if (!board_.inRule_) {
    board_.inRule_ = true;
    board_.events_.hold();
    owns_ = true;
    return;
  }
  // A command nested in another rule runs at once without owning the scope, so the outer scope
  // still releases the queue and runs what was deferred.
  if (rule == kRuleCommand) return;
  runs_ = false;
  board_.deferredRules_ |= rule;
  // Missed ticks are counted, so three ticks missed during an operator's question later add 3
  // seconds in one tickNow call.
  if (rule == kRuleTick) ++board_.missedTicks_;
}

DownloadBoard::RuleScope::~RuleScope() {
  if (!owns_) return;
  board_.inRule_ = false;
  // Events a front end asked for while the queue was held are handled now, as a deferred rule.
  if (board_.events_.release()) board_.deferredRules_ |= kRuleEvents;
  board_.runDeferredRules();
}

void DownloadBoard::runDeferredRules() {
  // Deferred rules end here too; the outermost call runs what they defer.
  if (runningDeferred_) return;
  runningDeferred_ = true;
  for (;;) {
    const unsigned rules = std::exchange(deferredRules_, 0u);
    if (rules == 0) break;
    if ((rules & kRuleEvents) != 0) events_.processPending();
    if ((rules & kRulePoll) != 0) pollTimers();
    // The tick gets its own scope, so anything it defers is picked up by the next pass of this
    // loop. A deferred scan is skipped when a tick runs, because tickNow scans itself.
    if ((rules & kRuleTick) != 0) {
      RuleScope rule(*this, kRuleTick);
      tickNow(std::exchange(missedTicks_, 0));
    } else if ((rules & kRuleScan) != 0) {
      scanPorts();
    }
  }
  runningDeferred_ = false;
}

void DownloadBoard::setJob(std::shared_ptr<const JobContext> job) {
  job_ = std::move(job);
}

void DownloadBoard::setTickPeriod(std::chrono::milliseconds period) {
  tickPeriod_ = period;
  nextTick_ = platform::Deadline::after(period);
}

void DownloadBoard::setNvKeepers(const std::function<std::unique_ptr<NvKeeper>()>& make) {
  for (auto& s : slots_) s.modem->setNvKeeper(make());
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
  const ModemWorker& modem = *slot(index).modem;
  return {modem.FailureText(), modem.WritingText()};
}

bool DownloadBoard::everyRowEndedOneJob() const {
  for (int i = 0; i < rowCount_; ++i) {
    const RowState& row = slot(i).row;
    if (row.status != RowStatus::kPortUnavailable && row.result == kResultNone) return false;
  }
  return true;
}

int DownloadBoard::rowOfWorker(const void* worker) const {
  for (int i = 0; i < kSlotCount; ++i) {
    if (slot(i).serial->eventSource() == worker || slot(i).modem->eventSource() == worker) {
      return i;
    }
  }
  return -1;
}

void DownloadBoard::buildRows() {
  for (auto& s : slots_) {
    s.row = RowState{};
    s.rowTimer.reset();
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
  // Names beyond kSlotCount get no row, whatever the options ask for.
  rowCount_ = static_cast<int>(std::min<size_t>(names.size(), kSlotCount));
  for (int i = 0; i < rowCount_; ++i) slot(i).row.portName = names[static_cast<size_t>(i)];
}

void DownloadBoard::setRunning(bool running) {
  if (running_ == running) return;
  running_ = running;
  if (observer_ != nullptr) observer_->runningChanged(running);
}

void DownloadBoard::waitForPhone(int index) {
  PortSlot& s = slot(index);
  s.row.status = RowStatus::kWaitingForPhone;
  s.jobStart.reset();
  // A failure text left by an earlier job or a probe must not show for a
  // later failure of this row's boot part.
  s.modem->ResetFailureText();
}

void DownloadBoard::run() {
  if (running_ || !job_) return;
  RuleScope rule(*this, kRuleCommand);
  // The ports present at Run decide which configured names are marked as phone ports below.
  // Re-arming the tick makes the job's first second a full one.
  present_ = ports_();
  nextTick_ = platform::Deadline::after(tickPeriod_);
  for (int i = 0; i < rowCount_; ++i) slot(i).row.reset();
  if (mode() == kModeComUsb) {
    for (int i = 0; i < rowCount_; ++i) {
      PortSlot& s = slot(i);
      s.modem->ResetFailureText();
      // A configured port that is a phone's USB port right now is no boot
      // port: the prefixed name cannot be opened and the row shows it.
      std::string name = s.row.portName;
      if (isPresent(name)) name.insert(0, "(V)");
      s.serial->OpenPort(name, job_);
    }
  } else {
    for (int i = 0; i < rowCount_; ++i) waitForPhone(i);
  }
  setRunning(true);
}

void DownloadBoard::beginStop() {
  RuleScope rule(*this, kRuleCommand);
  for (auto& s : slots_) {
    s.serial->Stop();
    s.modem->Stop();
  }
  setRunning(false);
  // stopFinished() reads this flag, and the rows keep their state until every worker is idle.
  stopping_ = true;
}

bool DownloadBoard::stopFinished() {
  if (!stopping_) return true;
  // The rows are reset here: not while a rule runs.
  if (inRule_) return false;
  for (const auto& s : slots_) {
    // A single busy worker keeps the stop unfinished; rows and timers are reset only after all
    // twenty workers are idle.
    if (!s.serial->IsIdle() || !s.modem->IsIdle()) return false;
  }
  for (auto& s : slots_) {
    s.row.reset();
    s.rowTimer.reset();
  }
  stopping_ = false;
  return true;
}

void DownloadBoard::stopAndWait() {
  beginStop();
  while (!stopFinished()) {
    // Events are handled while waiting, because a stopping worker may be blocked until its report
    // is handled.
    events_.waitAndProcess(platform::Deadline::after(std::chrono::milliseconds(100)));
  }
}

std::optional<platform::Deadline> DownloadBoard::nearestRowTimer() const {
  std::optional<platform::Deadline> nearest;
  for (const auto& s : slots_) {
    if (s.rowTimer && (!nearest || s.rowTimer->at() < nearest->at())) nearest = s.rowTimer;
  }
  return nearest;
}

void DownloadBoard::service(platform::Deadline deadline) {
  // An expired deadline gives a zero wait, so the call only handles what is already queued.
  std::chrono::milliseconds wait = std::min(deadline.remaining(), nextTick_.remaining());
  if (running_) {
    if (auto timer = nearestRowTimer()) wait = std::min(wait, timer->remaining());
  }
  events_.waitAndProcess(platform::Deadline::after(wait));
  if (running_) pollTimers();
  if (!nextTick_.expired()) return;
  // The next tick keeps to the one-second beat however late this one came.
  const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(
      platform::Deadline::Clock::now() - nextTick_.at());
  // With a 1000 ms period, a tick that comes 300 ms late sets the next one 700 ms away; a tick a
  // full period or more late leaves the next one due at once.
  nextTick_ = platform::Deadline::after(tickPeriod_ - std::min(late, tickPeriod_));
  tick();
  if (observer_ != nullptr) observer_->ticked();
}

void DownloadBoard::tick() {
  RuleScope rule(*this, kRuleTick);
  // A deferred tick does nothing here, because its scope has already counted it for later.
  if (rule) tickNow(1);
}

void DownloadBoard::tickNow(int seconds) {
  if (!running_) return;
  for (int i = 0; i < rowCount_; ++i) {
    RowState& row = slot(i).row;
    if (row.countsTime()) row.elapsed += seconds;
  }
  scanNow();
  bool ended = true;
  for (int i = 0; i < rowCount_; ++i) {
    const RowStatus status = slot(i).row.status;
    if (status != RowStatus::kIdle && status != RowStatus::kPortUnavailable) ended = false;
  }
  // The job ends once every row is idle or cannot use its port, so a board without rows ends at
  // its first tick.
  if (ended) setRunning(false);
}

}  // namespace zor
