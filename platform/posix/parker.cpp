/*
 * A one-slot wake flag guarded by a mutex and a condition variable. wake sets the flag and one
 * parked thread consumes it; shutdown releases every waiter, and each park then returns false
 * until reset.
 */
#include "zor/platform/sync.h"

namespace zor::platform {

bool Parker::park() {
  return parkUntil(Deadline::never());
}

bool Parker::parkFor(int64_t timeoutMs) {
  return parkUntil(Deadline::afterMs(timeoutMs));
}

bool Parker::parkUntil(Deadline deadline) {
  std::unique_lock guard(lock_);
  auto ready = [this] { return signalled_ || shutdown_; };
  if (deadline.isNever()) {
    changed_.wait(guard, ready);
  } else if (!changed_.wait_until(guard, deadline.at(), ready)) {
    return false;
  }
  if (shutdown_) return false;
  // Consuming the flag lets a wake that comes before park still count, while several wakes
  // collapse into one.
  signalled_ = false;
  return true;
}

void Parker::wake() {
  {
    std::lock_guard guard(lock_);
    signalled_ = true;
  }
  changed_.notify_one();
}

void Parker::shutdown() {
  {
    std::lock_guard guard(lock_);
    shutdown_ = true;
  }
  changed_.notify_all();
}

bool Parker::isShutdown() const {
  std::lock_guard guard(lock_);
  return shutdown_;
}

void Parker::reset() {
  std::lock_guard guard(lock_);
  signalled_ = false;
  shutdown_ = false;
}

}  // namespace zor::platform
