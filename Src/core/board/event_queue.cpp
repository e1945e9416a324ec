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
  std::function<void()> notifier;
  std::unique_lock lock(mutex_);
  if (closed_) return;
  const uint64_t ticket = ++nextTicket_;
  queue_.push_back({worker, event, ticket});
  notifier = notifier_;
  arrived_.notify_all();
  if (notifier) {
    lock.unlock();
    notifier();
    lock.lock();
  }
  handled_.wait(lock, [&] { return closed_ || handledUpTo_ >= ticket; });
}

bool BoardEventQueue::processPending() {
  bool any = false;
  for (;;) {
    Pending next;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return any;
      next = queue_.front();
      queue_.pop_front();
    }
    handler_(next.worker, next.event);
    any = true;
    {
      std::lock_guard lock(mutex_);
      handledUpTo_ = next.ticket;
    }
    handled_.notify_all();
  }
}

bool BoardEventQueue::waitAndProcess(platform::Deadline deadline) {
  {
    std::unique_lock lock(mutex_);
    if (deadline.isNever()) {
      arrived_.wait(lock, [&] { return !queue_.empty() || closed_; });
    } else {
      arrived_.wait_until(lock, deadline.at(), [&] { return !queue_.empty() || closed_; });
    }
  }
  return processPending();
}

void BoardEventQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    queue_.clear();
  }
  arrived_.notify_all();
  handled_.notify_all();
}

}  // namespace zor
