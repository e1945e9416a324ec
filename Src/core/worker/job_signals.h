#pragma once
// What a job running on a worker's thread talks to: the running flag it
// checks between steps, the events it reports to the board and the count of
// bytes sent. The port
// worker implements it; tests of a job alone implement it in memory.
#include <cstdint>

namespace zor {

class JobSignals {
 public:
  virtual ~JobSignals() = default;
  // False once the job was stopped (or, outside a job, when none runs).
  virtual bool running() const = 0;
  // One worker event (worker_event.h), delivered before the call returns.
  virtual void emit(uint16_t code, uint16_t value = 0) = 0;
  // Image bytes the phone acknowledged, counted for the job's result.
  virtual void addBytesSent(uint64_t bytes) = 0;
};

}  // namespace zor
