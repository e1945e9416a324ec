#pragma once
// CVCommDownload: the modem download worker. Everything that happens on a
// phone's USB virtual serial port runs as a modem job (modem_job.h) on the
// worker's own thread; this façade starts it, probes a new port, and keeps
// the texts the board shows for the row.
//
// Threads: Start, Probe, Stop, IsIdle and the text getters run on the board's
// thread; the job runs on the worker's own thread, which is created parked
// with the worker and ended when it is destroyed. Events go to the sink from
// the worker's thread (or from Probe/Start on the board's thread).
#include <cstdint>
#include <memory>
#include <string>

#include "comm/Comm.h"
#include "comm/job_texts.h"
#include "comm/modem_session.h"
#include "comm/modem_timeouts.h"
#include "comm/nv_keeper.h"
#include "operator/operator_interface.h"
#include "worker/job_context.h"
#include "worker/port_worker.h"
#include "worker/worker_event.h"

namespace zor {

class CVCommDownload {
 public:
  CVCommDownload(WorkerEventSink* sink, OperatorInterface* op);
  ~CVCommDownload() = default;
  CVCommDownload(const CVCommDownload&) = delete;
  CVCommDownload& operator=(const CVCommDownload&) = delete;

  // Remembers the port, opens the job's image file and wakes the thread for
  // one job (download, or read-back with RunMode 1). On a file error: fatal
  // log entry, the operator's file-error message, event 0, and 0. A worker
  // that is not idle refuses (0, no event).
  int Start(const std::string& portName, std::shared_ptr<const JobContext> job);
  // Whether the phone on `portName` already runs its USB loader: opens the
  // port (failure: 0) and, in mode "USB+USB", asks GetCom (failure: the
  // failure text "GetCom cmd failed!Please look over log!" and 0). Blocks
  // the caller for up to three frame answer waits. A port byte answered
  // here goes out as event 5 on the caller's thread, before Probe returns;
  // the port name is remembered for that hand-over. Busy worker: 0.
  int Probe(const std::string& portName, const JobContext& job);
  // Ends a running job without a failure report. The job notices it within
  // a fraction of a second, even in the long waits for the modem side.
  void Stop() { worker_.stop(); }
  // Idle exactly when no job holds the image file open.
  bool IsIdle() const { return worker_.idle(); }
  // False when the worker's thread could not be created: it never runs.
  bool Alive() const { return worker_.alive(); }
  // Image bytes the phone acknowledged in the last job (from Start on).
  uint64_t BytesSent() const { return worker_.bytesSent(); }

  // Texts the board shows for the row this worker belongs to.
  std::string FailureText() const { return texts_.failure(); }
  std::string WritingText() const { return texts_.writing(); }
  // Back to "Error!!!": done whenever the row starts waiting for a new phone.
  void ResetFailureText() { texts_.setFailure(kDefaultFailureText); }
  std::string PortName() const { return portName_; }

  // Before any job: the keeper of the NXP5209 NV data (default: none, so
  // nothing is restored) and the waits of a job.
  void setNvKeeper(std::unique_ptr<NvKeeper> keeper);
  void setTimeouts(const ModemTimeouts& timeouts) { timeouts_ = timeouts; }
  const ModemTimeouts& timeouts() const { return timeouts_; }

 private:
  void runJob();

  OperatorInterface* operator_;
  std::unique_ptr<NvKeeper> nvKeeper_;
  ModemTimeouts timeouts_;
  JobTexts texts_;

  // Set by Start/Probe on the board's thread while the worker is idle, read
  // by the job; the wake orders them.
  std::string portName_;
  std::shared_ptr<const JobContext> job_;

  CComm comm_;
  ModemSession session_;
  // Last: its thread ends before anything the job uses goes away.
  PortWorker worker_;
};

}  // namespace zor
