#pragma once
// The part both port workers share: the thread a job runs on, the worker's
// state, the job's image file and the way events reach the board. Each
// worker façade holds one as its last member, so the thread has ended
// before anything the job uses goes away.
//
// States: idle (no job; the image file is closed), probing (the board's
// thread talks to a phone without a job), running (a job runs on the
// worker's thread) and stopping (the job was told to stop and is ending).
// One atomic state, so a start that comes the moment a job ends can never
// have its running flag cleared by the end of the job before.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "worker/job_file.h"
#include "worker/job_signals.h"
#include "worker/worker_event.h"
#include "worker/worker_thread.h"

namespace zor {

enum class WorkerState : uint8_t { kIdle, kProbing, kRunning, kStopping };

class PortWorker : public JobSignals {
 public:
  // `identity` is the façade the board knows the worker by; `job` runs once
  // per start on the worker's thread.
  PortWorker(const void* identity, WorkerEventSink* sink, const char* logUnit,
             std::function<void()> job);
  // Stops a running job and waits for the thread to end.
  ~PortWorker() override;
  PortWorker(const PortWorker&) = delete;
  PortWorker& operator=(const PortWorker&) = delete;

  WorkerState state() const { return state_.load(); }
  // Idle for the board: no job holds the image file (a probe is the
  // board's own call and never outlives it).
  bool idle() const;
  bool running() const override;
  // False when the thread could not be created: the worker never runs.
  bool alive() const { return thread_.alive(); }
  void emit(uint16_t code, uint16_t value = 0) override;
  void setEventSink(WorkerEventSink* sink) { sink_ = sink; }

  // The image file of the job about to start (false with errno set).
  bool openImage(const std::string& path) { return image_.open(path); }
  JobFile& image() { return image_; }

  // Board's thread, image open: runs the job once on the worker's thread.
  void startJob();
  // Gives the worker's thread a moment to act on a start or a stop.
  static void settle();
  // Running without a job, for an exchange on the caller's thread.
  void beginProbe() { state_.store(WorkerState::kProbing); }
  void endProbe() { state_.store(WorkerState::kIdle); }
  // Tells a running job to stop; it ends after the step in progress.
  void stop();

  // Image bytes the phone acknowledged since the last start.
  uint64_t bytesSent() const { return bytesSent_.load(); }
  void addBytesSent(uint64_t bytes) override { bytesSent_.fetch_add(bytes); }

 private:
  void runJob();

  const void* identity_;
  WorkerEventSink* sink_;
  std::function<void()> job_;
  JobFile image_;
  std::atomic<WorkerState> state_{WorkerState::kIdle};
  std::atomic<uint64_t> bytesSent_{0};
  // Last: the thread ends before anything it uses goes away.
  WorkerThread thread_;
};

}  // namespace zor
