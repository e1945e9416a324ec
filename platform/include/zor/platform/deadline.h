#pragma once
// A point in time that a blocking wait must not pass. Monotonic clock, so a
// change of the wall clock never stretches or cuts a time-out.
#include <chrono>
#include <cstdint>

namespace zor::platform {

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  static Deadline after(std::chrono::milliseconds d) { return Deadline(Clock::now() + d); }
  static Deadline afterMs(int64_t ms) { return after(std::chrono::milliseconds(ms)); }
  static Deadline never() { return Deadline(Clock::time_point::max()); }

  bool expired() const { return Clock::now() >= at_; }
  bool isNever() const { return at_ == Clock::time_point::max(); }

  // Time left, never negative. For `never()` a very large value.
  std::chrono::milliseconds remaining() const {
    if (isNever()) return std::chrono::milliseconds::max();
    auto left = at_ - Clock::now();
    if (left <= Clock::duration::zero()) return std::chrono::milliseconds(0);
    // Round up so a wait of `remaining()` never ends before the deadline.
    return std::chrono::ceil<std::chrono::milliseconds>(left);
  }
  // Milliseconds left as an int clamped for poll(2)-style calls (-1 = forever).
  int remainingPollMs() const {
    if (isNever()) return -1;
    auto ms = remaining().count();
    return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
  }
  Clock::time_point at() const { return at_; }

 private:
  explicit Deadline(Clock::time_point at) : at_(at) {}
  Clock::time_point at_;
};

}  // namespace zor::platform
