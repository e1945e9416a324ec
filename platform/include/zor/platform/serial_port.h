#pragma once
// One serial port, opened by its port name ("COM12") through the serial device
// map or by its device path ("/dev/ttyS4"), in raw mode, 8N1, exclusively.
//
// Contract:
// - A SerialPort belongs to one thread at a time; it is movable, not copyable,
//   and does no locking. The destructor closes the port.
// - Results of open/setTimeouts/purge/close are 0 or a system error code
//   (an errno value); errorText() turns one into a message.
// - read/write return the number of bytes transferred, or -1 with the error
//   code stored in *error (error may be nullptr). A read result of 0 is a
//   time-out. A line that has hung up (the phone was unplugged) is an error
//   (EIO), never an endless run of 0.
// - A failed operation does not close the port; the caller decides.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "zor/platform/deadline.h"

namespace zor::platform {

// The error of opening a port name that no device answers to.
inline constexpr int kErrorFileNotFound = 2;

// Time-outs of one port, all in milliseconds.
//
// A read returns when the requested count has arrived, or readIntervalMs after
// the line went quiet following the first byte, or when the total time
// (readTotalConstantMs + readTotalMultiplierMs * count) is over; with no byte
// at all that is a time-out (result 0). readIntervalMs 0 switches the quiet
// rule off; a total of 0 waits without limit for the count or the quiet gap.
// A write gives up after writeTotalConstantMs + writeTotalMultiplierMs * count
// and returns how many bytes got out (a total of 0 waits without limit).
struct SerialTimeouts {
  uint32_t readIntervalMs = 1;
  uint32_t readTotalMultiplierMs = 0;
  uint32_t readTotalConstantMs = 2000;
  uint32_t writeTotalMultiplierMs = 1;
  uint32_t writeTotalConstantMs = 100;
};

// The step of SerialPort::open() that failed, so a caller can say which.
enum class SerialOpenStep {
  kOpen,      // finding and opening the device, making it exclusive
  kQueues,    // the driver queue sizes
  kGetState,  // reading the line settings
  kSetState,  // applying the line settings (speed, 8N1, raw)
  kTimeouts,
  kPurge,
};

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(SerialPort&& other) noexcept;
  SerialPort& operator=(SerialPort&& other) noexcept;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens `portName` at `baud` (a common rate, else EINVAL), sets the default
  // time-outs and purges both directions. The queue sizes must not be 0
  // (EINVAL) and are otherwise left to the driver. A name without a line in the
  // device map gives kErrorFileNotFound; a port that is open already (here or
  // in another process) gives EBUSY. Opening an open port first closes it.
  int open(std::string_view portName, uint32_t baud, uint32_t inQueueBytes, uint32_t outQueueBytes);

  // The step at which the last open() failed (kOpen before any).
  SerialOpenStep failedOpenStep() const { return failedOpenStep_; }

  int setTimeouts(const SerialTimeouts& timeouts);
  const SerialTimeouts& timeouts() const { return timeouts_; }

  int64_t read(void* buffer, size_t count, int* error = nullptr);
  int64_t write(const void* buffer, size_t count, int* error = nullptr);

  // For a reader thread that hands on every block as it comes: waits until
  // `deadline` for the first byte, then returns at once with what is there
  // (up to `count`), without the quiet gap of read(). 0 = nothing came.
  // With the time-outs left alone, readAvailable on one thread and
  // writeBefore on another may run at the same time.
  int64_t readAvailable(void* buffer, size_t count, Deadline deadline, int* error = nullptr);
  // write() against an explicit deadline instead of the write time-outs.
  int64_t writeBefore(const void* buffer, size_t count, Deadline deadline, int* error = nullptr);

  // Discards bytes not yet sent (transmit) and bytes received but not yet
  // read (receive).
  int purge(bool transmit, bool receive);

  // Lets bytes already written leave the line (bounded: 1 ms a byte + 100 ms),
  // then closes. Harmless on a closed port (returns 0).
  int close();

  bool isOpen() const { return fd_ >= 0; }
  // Device path of the open port ("" when closed).
  const std::string& devicePath() const { return devicePath_; }

 private:
  void reset();

  int fd_ = -1;
  bool pseudoTerminal_ = false;
  std::string devicePath_;
  SerialTimeouts timeouts_;
  SerialOpenStep failedOpenStep_ = SerialOpenStep::kOpen;
};

// The system's message for an error code, e.g. "No such file or directory".
std::string errorText(int error);

}  // namespace zor::platform
