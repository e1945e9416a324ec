/*
 * Runs a worker's job once per wake on its own thread.
 */
#include "board/worker_thread.h"

namespace zor {

WorkerThread::WorkerThread(std::function<void()> job) : job_(std::move(job)) {
  thread_ = std::thread([this] { loop(); });
}

WorkerThread::~WorkerThread() {
  alive_.store(false);
  parker_.shutdown();
  if (thread_.joinable()) thread_.join();
}

// Checking alive after park keeps the shutdown wake from running a job.
void WorkerThread::loop() {
  while (parker_.park() && alive_.load()) job_();
}

}  // namespace zor
