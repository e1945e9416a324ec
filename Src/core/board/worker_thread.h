#pragma once
// The thread of one port worker. It is created with the worker, parked; every
// wake() runs the job routine once; it ends when the worker is destroyed.
// A wake that comes while the previous job is still finishing is kept and
// runs the next job as soon as the thread parks, so a start is never lost.
#include <atomic>
#include <functional>
#include <thread>

#include "zor/platform/sync.h"

namespace zor {

class WorkerThread {
 public:
  explicit WorkerThread(std::function<void()> job);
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

}  // namespace zor
