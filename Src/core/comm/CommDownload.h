#pragma once
// CCommDownload: the serial boot worker. Over one serial channel it runs the
// boot job (boot_job.h): the boot part of a merged image frame by frame, and
// the port byte appended to the USB loader.
//
// OpenPort runs on the board's thread and starts the job on the worker's
// own thread; progress and phase changes leave it as worker events. Stop()
// may be called from any thread: the job notices it between frames and ends
// without reporting a failure.
#include <cstdint>
#include <memory>
#include <string>

#include "comm/Comm.h"
#include "comm/boot_session.h"
#include "operator/operator_interface.h"
#include "worker/job_context.h"
#include "worker/port_byte.h"
#include "worker/port_worker.h"
#include "worker/worker_event.h"

namespace zor {

class CCommDownload {
 public:
  explicit CCommDownload(WorkerEventSink* sink = nullptr, OperatorInterface* op = nullptr);
  CCommDownload(const CCommDownload&) = delete;
  CCommDownload& operator=(const CCommDownload&) = delete;
  ~CCommDownload() = default;

  // Starts a job on `portName` (board's thread): opens the channel (an absent
  // port gives event 1; another error asks "Can't open %s!\t" with Retry and
  // Cancel, Cancel gives event 1), opens the image file (a file error is
  // logged and shown, no event), then wakes the thread and reports event 2.
  // 1 when the job started.
  int OpenPort(const std::string& portName, std::shared_ptr<const JobContext> job);
  // The job ends after the frame or read in progress, without reporting a
  // failure.
  void Stop() { worker_.stop(); }
  // Idle exactly when no job holds the image file open.
  bool IsIdle() const { return worker_.idle(); }
  // Image bytes the phone acknowledged in the last job (from OpenPort on).
  uint64_t BytesSent() const { return worker_.bytesSent(); }

  void setEventSink(WorkerEventSink* sink) { worker_.setEventSink(sink); }
  void setOperator(OperatorInterface* op) { operator_ = op; }

 private:
  bool openChannel(const std::string& portName);
  void runJob();

  OperatorInterface* operator_;
  std::shared_ptr<const JobContext> job_;
  CComm comm_;
  BootSession session_;
  uint8_t portByte_ = kPortByteBase;
  // Last: its thread ends before anything the job uses goes away.
  PortWorker worker_;
};

}  // namespace zor
