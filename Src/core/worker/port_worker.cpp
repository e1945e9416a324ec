#include "worker/port_worker.h"

#include <chrono>
#include <thread>

namespace zor {
namespace {

// After a wake or a stop the board gives the worker's thread a moment to
// act on it before going on.
constexpr auto kHandOverPause = std::chrono::milliseconds(10);

}  // namespace

PortWorker::PortWorker(const void* identity, WorkerEventSink* sink, const char* logUnit,
                       std::function<void()> job)
    : identity_(identity),
      sink_(sink),
      job_(std::move(job)),
      thread_([this] { runJob(); }, logUnit) {}

PortWorker::~PortWorker() {
  // A job still running ends at its next step; the thread member is
  // destroyed first and waits for that.
  stop();
}

bool PortWorker::idle() const {
  const WorkerState state = state_.load();
  return state == WorkerState::kIdle || state == WorkerState::kProbing;
}

bool PortWorker::running() const {
  const WorkerState state = state_.load();
  return state == WorkerState::kRunning || state == WorkerState::kProbing;
}

void PortWorker::emit(uint16_t code, uint16_t value) {
  if (sink_ != nullptr) sink_->handleWorkerEvent(identity_, makeWorkerEvent(code, value));
}

void PortWorker::startJob() {
  bytesSent_.store(0);
  state_.store(WorkerState::kRunning);
  thread_.wake();
}

void PortWorker::settle() {
  std::this_thread::sleep_for(kHandOverPause);
}

void PortWorker::stop() {
  WorkerState state = state_.load();
  while (state == WorkerState::kRunning || state == WorkerState::kProbing) {
    if (state_.compare_exchange_weak(state, WorkerState::kStopping)) {
      settle();
      return;
    }
  }
}

void PortWorker::runJob() {
  job_();
  image_.close();
  state_.store(WorkerState::kIdle);
}

}  // namespace zor
