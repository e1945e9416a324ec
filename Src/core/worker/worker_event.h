#pragma once
// Worker events: how the port workers report to the download board. An event
// word carries the code in its low 16 bits and a value in its high 16 bits.
// Delivery is synchronous: the sending worker waits until the board has
// handled the event.
#include <cstdint>

namespace zor {

enum WorkerEventCode : uint16_t {
  kEventStartFailed = 0,      // modem worker could not start
  kEventPortUnavailable = 1,  // port absent or the operator cancelled
  kEventStarted = 2,          // serial worker started, waiting for the phone
  kEventPhoneAnswered = 3,
  kEventBootDone = 4,    // boot part complete, phone goes to USB
  kEventPhoneOnUsb = 5,  // value: the port byte the phone returned
  kEventErasing = 6,
  kEventErased = 7,
  kEventProgress = 8,  // value: progress (low byte percent, high byte 0xFF on the CP side)
  kEventWriting = 9,
  kEventImageComplete = 10,
  kEventFailed = 11,
  kEventPartStarts = 12,  // value: entry type
};

constexpr uint32_t makeWorkerEvent(uint16_t code, uint16_t value = 0) {
  return uint32_t{code} | uint32_t{value} << 16;
}
constexpr uint16_t workerEventCode(uint32_t event) {
  return static_cast<uint16_t>(event);
}
constexpr uint16_t workerEventValue(uint32_t event) {
  return static_cast<uint16_t>(event >> 16);
}

// Implemented by the board. `worker` identifies the sender; the call returns
// once the event has been handled. Called on the worker's own thread.
class WorkerEventSink {
 public:
  virtual ~WorkerEventSink() = default;
  virtual void handleWorkerEvent(const void* worker, uint32_t event) = 0;
};

}  // namespace zor
