#pragma once
// The download board's job logic: ten port slots, each with its serial boot
// worker and its modem worker, the rows built from the options, Run and
// Stop, the one-second tick that scans for the phones' USB ports, the hand-
// over of a modem job to the row of the port the phone was booted on, the
// row timers and the release rules. UI-free: the GUI and zorcli drive it
// from their own thread (the board's thread) and draw its rows.
//
// Threads: every member runs on the board's thread (the thread that created
// the board). Workers report through events(); the front end's loop must
// call events().processPending() or waitAndProcess() often, and tick() once a
// second and pollTimers() a few times a second while running.
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/cell_texts.h"
#include "board/event_queue.h"
#include "board/job_context.h"
#include "board/job_results.h"
#include "board/row_state.h"
#include "comm/CommDownload.h"
#include "comm/VCommDownload.h"
#include "operator/operator_interface.h"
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
};

class DownloadBoard {
 public:
  static constexpr int kSlotCount = 10;
  static constexpr std::chrono::milliseconds kRowTimeout{20000};

  explicit DownloadBoard(OperatorInterface& op, BoardObserver* observer = nullptr);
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
  // Before any job: gives every modem worker its own keeper of the NV data
  // of NXP5209 phones, made by `make` once per worker.
  void setNvKeepers(const std::function<std::unique_ptr<NvKeeper>()>& make);
  // How long a row waits for its phone on USB after the boot part (20 s).
  void setRowTimeout(std::chrono::milliseconds timeout) { rowTimeout_ = timeout; }

  // Run: refresh the present ports, reset the rows, start the boot workers
  // (mode "COM+USB") or let every row wait for a phone.
  void run();
  // Stop: stop all workers; stopFinished() then tells (checking every 100 ms
  // is enough) when all twenty are idle, and resets the rows when they are.
  void beginStop();
  bool stopFinished();
  // beginStop() and the wait, handling events meanwhile. Always returns.
  void stopAndWait();

  // Once a second: elapsed time, scan, end of job.
  void tick();
  // Row timers that expired count as failures of their rows.
  void pollTimers();
  // Scan the phone ports now, offering new ones to the rows and releasing
  // rows whose phone went away.
  void scanPorts();

  BoardEventQueue& events() { return events_; }

  // Row index of a worker, or -1.
  int rowOfWorker(const void* worker) const;

 private:
  struct PortSlot {
    std::unique_ptr<CCommDownload> serial;
    std::unique_ptr<CVCommDownload> modem;
    RowState row;
    std::optional<platform::Deadline> rowTimer;
    // When the row's phone first answered in the job now running.
    std::optional<std::chrono::steady_clock::time_point> jobStart;
  };

  void handleEvent(const void* worker, uint32_t event);
  void handOver(int fromRow, uint8_t portByte);
  void countResult(bool failed);
  // One line in the results file for the job of row `index` that `worker`
  // (or the row timer) ended.
  void recordResult(int index, const void* worker, bool success);
  void setRunning(bool running);
  void waitForPhone(int index);
  bool offerPort(const std::string& port);
  // Starts the modem job of every row that was handed its phone (status
  // "COM switched to USB.") while its modem worker is idle and the phone's
  // port is present.
  void startHandedOverJobs();
  void releaseRows();
  bool anyRowHasVirtualPort(const std::string& port) const;
  bool anyRowHasPortName(const std::string& port) const;
  bool isPresent(const std::string& port) const;
  bool autoPolling() const;
  int mode() const;

  OperatorInterface& operator_;
  BoardObserver* observer_;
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
};

}  // namespace zor
