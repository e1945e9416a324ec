/*
 * Runs one worker's job on its own thread, which parks, runs the job once per wake, and ends when
 * the destructor clears alive and shuts the parker down; a test hook makes chosen creations fail.
 */
#include "worker/worker_thread.h"

#include <system_error>

#include "log/run_log.h"

namespace zor {
namespace {

std::atomic<int> threadsToFail{0};
std::atomic<int> threadFailureError{0};

}  // namespace

void failNextWorkerThreads(int count, int error) {
  threadFailureError.store(error);
  threadsToFail.store(count);
}

WorkerThread::WorkerThread(std::function<void()> job, const char* logUnit) : job_(std::move(job)) {
  try {
    // Only a positive result from fetch_sub uses up a planned failure, so failNextWorkerThreads(2,
    // e) fails exactly the next two constructions, even when they race.
    if (threadsToFail.load() > 0 && threadsToFail.fetch_sub(1) > 0) {
      throw std::system_error(threadFailureError.load(), std::generic_category());
    }
    thread_ = std::thread([this] { loop(); });
  } catch (const std::system_error& e) {
    alive_.store(false);
    RunLog::instance().logf(logUnit, __LINE__, kLogError, "CreateThread failed with error %d.",
                            e.code().value());
  }
}

WorkerThread::~WorkerThread() {
  alive_.store(false);
  parker_.shutdown();
  if (thread_.joinable()) thread_.join();
}

void WorkerThread::loop() {
  while (parker_.park() && alive_.load()) job_();
}

}  // namespace zor
