/*
 * Hands each worker event to the board's thread and blocks its sender until the handler has run. A
 * sender parks a Pending on its own stack in the queue, and the board's thread drains it in
 * processPending, either directly or after waitAndProcess wakes on an arrival.
 */
#include "board/event_queue.h"

namespace zor {

BoardEventQueue::BoardEventQueue(Handler handler)
    : handler_(std::move(handler)), boardThread_(std::this_thread::get_id()) {}

void BoardEventQueue::setNotifier(std::function<void()> notifier) {
  std::lock_guard lock(mutex_);
  notifier_ = std::move(notifier);
}

void BoardEventQueue::handleWorkerEvent(const void* worker, uint32_t event) {
  if (std::this_thread::get_id() == boardThread_) {
    handler_(worker, event);
    return;
  }
  Pending pending{worker, event, false, {}};
  std::function<void()> notifier;
  std::unique_lock lock(mutex_);
  // After close() the event is dropped and the sender returns at once.
  if (closed_) return;
  queue_.push_back(&pending);
  notifier = notifier_;
  arrived_.notify_one();
  if (notifier) {
    // The notifier runs with the lock released, so it can call back into the queue without
    // blocking on its mutex.
    lock.unlock();
    notifier();
    lock.lock();
  }
  pending.done.wait(lock, [&] { return pending.handled; });
}

bool BoardEventQueue::processPending() {
  if (held_) {
    // The refusal is noted so that release() tells the board to handle these events once its rule
    // ends.
    refused_ = true;
    return false;
  }
  bool any = false;
  for (;;) {
    Pending* next = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return any;
      next = queue_.front();
      queue_.pop_front();
    }
    // The handler runs unlocked, so other workers can queue events meanwhile, and those are
    // handled in this same loop.
    handler_(next->worker, next->event);
    any = true;
    std::lock_guard lock(mutex_);
    next->handled = true;
    // Notified under the lock: the sender may return and end `next` as soon
    // as it sees the flag.
    next->done.notify_one();
  }
}

bool BoardEventQueue::waitAndProcess(platform::Deadline deadline) {
  {
    std::unique_lock lock(mutex_);
    // Arrivals cannot end the wait of a held queue: it would only spin.
    auto ready = [&] { return (!held_ && !queue_.empty()) || closed_; };
    if (deadline.isNever()) {
      arrived_.wait(lock, ready);
    } else {
      arrived_.wait_until(lock, deadline.at(), ready);
    }
  }
  return processPending();
}

void BoardEventQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (Pending* pending : queue_) {
    pending->handled = true;
    pending->done.notify_one();
  }
  queue_.clear();
  arrived_.notify_all();
}

}  // namespace zor
