#pragma once
// The download board's job logic: ten port slots, each with its serial boot
// worker and its modem worker, the rows built from the options, Run and
// Stop, the one-second tick that scans for the phones' USB ports, the hand-
// over of a modem job to the row of the port the phone was booted on, the
// row timers and the release rules. UI-free: the GUI and zorcli drive it
// from their own thread (the board's thread) and draw its rows.
//
// Threads: every member runs on the board's thread (the thread that created
// the board). Workers report through events(). A front end drives the board
// with service(), which handles worker events, polls the row timers and
// ticks once a second; one that drives it from its own timers may call
// events().processPending(), pollTimers() and tick() instead.
//
// No re-entry: the board runs one of its rules at a time. A rule may ask the
// operator on the board's thread (OpenPort's "Can't open %s!\t"), and a front
// end with a screen answers with a nested event loop in which its timers and
// worker events keep coming. While the board's thread is inside such a
// question, the tick, the scan, the timer poll and the release wait, and
// worker events stay queued (their workers wait with them): each is run once
// the rule that asked has ended, missed ticks counted in the rows' times.
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/board_workers.h"
#include "board/cell_texts.h"
#include "board/event_queue.h"
#include "board/job_results.h"
#include "board/row_state.h"
#include "board/station_workers.h"
#include "operator/operator_interface.h"
#include "worker/job_context.h"
#include "zor/platform/deadline.h"

namespace zor {

// What the front end hears from the board (all on the board's thread).
class BoardObserver {
 public:
  virtual ~BoardObserver() = default;
  // A worker event was handled for row `row` (0-based).
  virtual void workerEventHandled(int /*row*/, uint16_t /*code*/, uint16_t /*value*/) {}
  virtual void statisticsChanged(unsigned /*total*/, unsigned /*error*/) {}
  virtual void runningChanged(bool /*running*/) {}
  // service() reached a tick, whether the board was running or not: time to
  // redraw the rows' times and dots.
  virtual void ticked() {}
};

class DownloadBoard {
 public:
  static constexpr int kSlotCount = 10;
  static constexpr std::chrono::milliseconds kRowTimeout{20000};
  static constexpr std::chrono::milliseconds kTickPeriod{1000};

  // `workers` makes the twenty workers here; `ports` lists the phone ports
  // at each scan.
  DownloadBoard(OperatorInterface& op, BoardObserver* observer = nullptr,
                const WorkerFactory& workers = stationWorkers(), PortLister ports = stationPorts());
  // Stops every worker, waits for them and ends their threads.
  ~DownloadBoard();
  DownloadBoard(const DownloadBoard&) = delete;
  DownloadBoard& operator=(const DownloadBoard&) = delete;

  // The options, flag words and checked image of the jobs to come.
  void setJob(std::shared_ptr<const JobContext> job);
  const JobContext* job() const { return job_.get(); }

  // Rows from the options: mode "COM+USB" a "COM1" row, a "COM2" row and
  // the first COMUSBNum configured ports; the other modes COMUSBNum rows
  // without names.
  void buildRows();
  int rowCount() const { return rowCount_; }
  const RowState& row(int index) const { return slots_[static_cast<size_t>(index)].row; }
  ModemWorkerTexts modemTexts(int index) const;
  int imagePlatform() const;
  // Every row has ended one job (SUCCESS or FAIL) or could not use its port;
  // true for a board without rows.
  bool everyRowEndedOneJob() const;

  bool running() const { return running_; }
  bool stopping() const { return stopping_; }
  unsigned total() const { return total_; }
  unsigned errors() const { return errors_; }
  const std::vector<std::string>& presentPorts() const { return present_; }

  void setAutoPolling(bool on) { autoPollingOverride_ = on; }
  // Where every job that ends appends its record (results.jsonl); "" (the
  // default) records nothing.
  void setResultsPath(std::string path) { results_.setPath(std::move(path)); }
  std::string resultsPath() const { return results_.path(); }
  // How long a row waits for its phone on USB after the boot part (20 s).
  void setRowTimeout(std::chrono::milliseconds timeout) { rowTimeout_ = timeout; }
  // How often service() ticks (1 s); the next tick is one period from now.
  void setTickPeriod(std::chrono::milliseconds period);
  // Before any job: gives every modem worker its own keeper of the NV data
  // of NXP5209 phones, made by `make` once per worker (all ten need one,
  // since hand-overs move modem workers between rows).
  void setNvKeepers(const std::function<std::unique_ptr<NvKeeper>()>& make);

  // Run: refresh the present ports, reset the rows, start the boot workers
  // (mode "COM+USB") or let every row wait for a phone.
  void run();
  // Stop: stop all workers; stopFinished() then tells (checking every 100 ms
  // is enough) when all twenty are idle, and resets the rows when they are.
  void beginStop();
  bool stopFinished();
  // beginStop() and the wait, handling events meanwhile. Always returns.
  void stopAndWait();

  // The front end's loop: waits until a worker event comes, a row timer or
  // the tick is due, or `deadline` passes (an expired deadline does not
  // wait); then handles the events waiting, polls the row timers while
  // running and ticks when a tick period has passed.
  void service(platform::Deadline deadline);
  // Once a second: elapsed time, scan, end of job.
  void tick();
  // Row timers that expired count as failures of their rows.
  void pollTimers();
  // Scan the phone ports now, offering new ones to the rows and releasing
  // rows whose phone went away.
  void scanPorts();

  BoardEventQueue& events() { return events_; }

  // Row index of a worker (its event source), or -1.
  int rowOfWorker(const void* worker) const;

 private:
  struct PortSlot {
    std::unique_ptr<BootWorker> serial;
    std::unique_ptr<ModemWorker> modem;
    RowState row;
    std::optional<platform::Deadline> rowTimer;
    // When the row's phone first answered in the job now running.
    std::optional<std::chrono::steady_clock::time_point> jobStart;
  };

  // The rules that wait while another runs (see the header's comment).
  // kRuleEvents: worker events a front end asked for while a rule ran.
  enum Rule : unsigned {
    kRuleTick = 1,
    kRuleScan = 2,
    kRulePoll = 4,
    kRuleEvents = 8,
    kRuleCommand = 16
  };
  // Entered for the length of one rule. A deferred rule's scope is false and
  // the rule does nothing now; Run and Stop (kRuleCommand) are never
  // deferred, as only the operator gives them.
  class RuleScope {
   public:
    RuleScope(DownloadBoard& board, Rule rule);
    ~RuleScope();
    RuleScope(const RuleScope&) = delete;
    RuleScope& operator=(const RuleScope&) = delete;
    explicit operator bool() const { return runs_; }

   private:
    DownloadBoard& board_;
    bool runs_ = true;
    bool owns_ = false;
  };
  void runDeferredRules();

  PortSlot& slot(int index) { return slots_[static_cast<size_t>(index)]; }
  const PortSlot& slot(int index) const { return slots_[static_cast<size_t>(index)]; }

  // download_board.cpp: rows, Run and Stop, the tick.
  // The tick's work; `seconds` is more than one after ticks were deferred.
  void tickNow(int seconds);
  void setRunning(bool running);
  void waitForPhone(int index);
  bool autoPolling() const;
  int mode() const;
  std::optional<platform::Deadline> nearestRowTimer() const;

  // board_scan.cpp: the scan's three rules, hand-overs and the release.
  void scanNow();
  bool offerPort(const std::string& port);
  bool offerForUsb(PortSlot& slot, const std::string& port);
  bool offerForHandOver(PortSlot& slot, const std::string& port);
  bool offerForUsbUsbBoot(PortSlot& slot, const std::string& port);
  // Starts the modem job of every row that was handed its phone (status
  // "COM switched to USB.") while its modem worker is idle and the phone's
  // port is present.
  void startHandedOverJobs();
  void releaseRows();
  bool anyRowHasVirtualPort(const std::string& port) const;
  bool anyRowHasPortName(const std::string& port) const;
  bool isPresent(const std::string& port) const;

  // board_events.cpp: worker events, the row timers, counts and records.
  void handleEvent(const void* worker, uint32_t event);
  void handOver(int fromRow, uint8_t portByte);
  void pollTimersNow();
  void countResult(bool failed);
  // One line in the results file for the job of row `index` that `worker`
  // (or the row timer) ended.
  void recordResult(int index, const void* worker, bool success);

  OperatorInterface& operator_;
  BoardObserver* observer_;
  PortLister ports_;
  BoardEventQueue events_;
  std::shared_ptr<const JobContext> job_;
  std::array<PortSlot, kSlotCount> slots_;
  int rowCount_ = 0;
  bool running_ = false;
  bool stopping_ = false;
  unsigned total_ = 0;
  unsigned errors_ = 0;
  std::vector<std::string> present_;
  JobResultLog results_;
  std::string station_;
  std::string user_;
  unsigned handOvers_ = 0;  // hand-overs so far: tells whether a probe made one
  std::optional<bool> autoPollingOverride_;
  std::chrono::milliseconds rowTimeout_ = kRowTimeout;
  std::chrono::milliseconds tickPeriod_ = kTickPeriod;
  platform::Deadline nextTick_ = platform::Deadline::after(kTickPeriod);

  bool inRule_ = false;
  bool runningDeferred_ = false;
  unsigned deferredRules_ = 0;
  int missedTicks_ = 0;
};

}  // namespace zor
