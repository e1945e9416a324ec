#pragma once
// CVCommDownload: the modem download worker. Everything that happens on a
// phone's USB virtual serial port: the preparation commands, the entries of
// types 3-12 in blocks, the version record, the end of image and the wait for
// the modem side; on NXP5209 also the boot-ROM stage before and after; with
// RunMode 1 the flash read-back instead of the download.
//
// Threads: Start, Probe, Stop, IsIdle and the text getters run on the board's
// thread; the job runs on the worker's own thread, which is created parked
// with the worker and ended when it is destroyed. Events go to the sink from
// the worker's thread (or from Probe/Start on the board's thread).
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "board/job_context.h"
#include "board/worker_event.h"
#include "board/worker_thread.h"
#include "comm/Comm.h"
#include "operator/operator_interface.h"

namespace zor {

inline constexpr const char* kDefaultFailureText = "Error!!!";
inline constexpr const char* kWritingFlashText = "Writing the flash";
inline constexpr const char* kScanningFlashText = "Scanning the flash";

class CVCommDownload {
 public:
  CVCommDownload(WorkerEventSink* sink, OperatorInterface* op);
  ~CVCommDownload();
  CVCommDownload(const CVCommDownload&) = delete;
  CVCommDownload& operator=(const CVCommDownload&) = delete;

  // Remembers the port, opens the job's image file and wakes the thread for
  // one job (download, or read-back with RunMode 1). On a file error: fatal
  // log entry, the operator's file-error message, event 0, and 0.
  int Start(const std::string& portName, std::shared_ptr<const JobContext> job);
  // Whether the phone on `portName` already runs its USB loader: opens the
  // port (failure: 0) and, in mode "USB+USB", asks GetCom (failure: the
  // failure text "GetCom cmd failed!Please look over log!" and 0).
  int Probe(const std::string& portName, const JobContext& job);
  void Stop();
  // Idle exactly when no job holds the image file open.
  bool IsIdle() const;

  // Texts the board shows for the row this worker belongs to.
  std::string FailureText() const;
  std::string WritingText() const;
  // Back to "Error!!!": done whenever the row starts waiting for a new phone.
  void ResetFailureText();
  std::string PortName() const;
};

}  // namespace zor
