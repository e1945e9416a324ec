#pragma once
// The thread of one port worker. It is created with the worker, parked; every
// wake() runs the job routine once; it ends when the worker is destroyed.
// A wake that comes while the previous job is still finishing is kept and
// runs the next job as soon as the thread parks, so a start is never lost.
//
// A thread the system cannot create is logged as "CreateThread failed with
// error %d." under `logUnit`; the worker is then dead (alive() false) and its
// owner refuses to start jobs on it, while the program goes on.
#include <atomic>
#include <functional>
#include <thread>

#include "zor/platform/sync.h"

namespace zor {

class WorkerThread {
 public:
  WorkerThread(std::function<void()> job, const char* logUnit);
  // Clears alive, wakes the thread and waits for it to end (a running job
  // must have been stopped, or it finishes first).
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  void wake() { parker_.wake(); }
  bool alive() const { return alive_.load(); }

 private:
  void loop();

  std::function<void()> job_;
  std::atomic<bool> alive_{true};
  platform::Parker parker_;
  std::thread thread_;
};

// Tests only: the next `count` worker threads fail to start with the system
// error `error`, as when the system has no room for another thread.
void failNextWorkerThreads(int count, int error);

}  // namespace zor
