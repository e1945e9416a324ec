#pragma once
// Delivers worker events to the board's thread synchronously: a worker that
// reports waits until the board has handled its event, and events are
// handled in the order they were sent. An event sent on the board's own
// thread (OpenPort, Probe and Start run there) is handled at once.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "worker/worker_event.h"
#include "zor/platform/deadline.h"

namespace zor {

class BoardEventQueue final : public WorkerEventSink {
 public:
  using Handler = std::function<void(const void* worker, uint32_t event)>;

  // `handler` runs on the board's thread: the thread that constructs the queue
  // (or the one given to setBoardThread).
  explicit BoardEventQueue(Handler handler);
  void setBoardThread(std::thread::id id) { boardThread_ = id; }

  // Called by the front end's loop when events wait: the GUI posts a call
  // to its own thread from here. Runs on the sending worker's thread.
  void setNotifier(std::function<void()> notifier);

  void handleWorkerEvent(const void* worker, uint32_t event) override;

  // Board's thread: while held, events from other threads stay queued (and
  // their senders wait) until released; events sent on the board's thread
  // are still handled at once. The board holds the queue while it runs one
  // of its rules, so that a nested event loop cannot handle them inside it.
  // release() tells whether anyone asked for events meanwhile: the caller
  // should then handle them.
  void hold() { held_ = true; }
  bool release() {
    held_ = false;
    return std::exchange(refused_, false);
  }

  // Board's thread: handles every event waiting now; true when there was one.
  // A held queue handles none.
  bool processPending();
  // Board's thread: waits until an event comes or the deadline passes, then
  // handles what is waiting. A held queue only waits.
  bool waitAndProcess(platform::Deadline deadline);

  // From now on events are dropped and their senders released at once; used
  // when the board goes away while workers finish.
  void close();

 private:
  // Lives on the sending worker's stack until its event was handled; each
  // sender waits on its own condition so handling one event wakes one worker.
  struct Pending {
    const void* worker;
    uint32_t event;
    bool handled = false;
    std::condition_variable done;
  };

  Handler handler_;
  std::thread::id boardThread_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Pending*> queue_;
  bool closed_ = false;
  // Board's thread only.
  bool held_ = false;
  bool refused_ = false;
  std::function<void()> notifier_;
};

}  // namespace zor
