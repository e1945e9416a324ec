#pragma once
// CComm: the thin, blocking channel over one serial port that the boot
// download protocol and the port workers use. One CComm belongs to one worker
// and is never shared between threads.
//
// Every failure closes the port and writes one error entry to the run log,
// so a caller only has to look at the result: operations answer 1 for
// success and 0 for failure; byte counts are signed 64-bit with -1 for
// failure. The system error code of the last failure stays with the channel
// (lastError()), so the worker can tell an absent port from a busy one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "comm/transport.h"
#include "zor/platform/serial_port.h"

namespace zor {

class CComm : public PortChannel {
 public:
  static constexpr uint32_t kDefaultReadTimeoutMs = 2000;
  // What every worker opens its port with.
  static constexpr uint32_t kWorkerBaudRate = 115200;
  static constexpr uint32_t kWorkerQueueBytes = 8192;

  // Opens the port by name ("COM5", "COM12") at `baud`, 8N1, with the given
  // driver queue sizes, the default time-outs (2000 ms) and both buffers
  // purged. When it cannot, logs the text of the step that failed
  // ("CreateFile failed with error %d.", "SetupComm ...", "GetCommConfig
  // ...", "SetCommState ...").
  int Open(std::string_view portName, uint32_t baud, uint32_t inQueue, uint32_t outQueue);
  // Read total constant in ms (interval 1 ms, write 1 ms a byte + 100 ms).
  int SetTimeouts(uint32_t readTotalMs);
  // Discards what is left in the transmit buffer, then writes: bytes written
  // (a short count after the write time-out) or -1.
  int64_t CommSend(const void* buffer, size_t count);
  // Bytes read (0 after a time-out) or -1.
  int64_t CommRecv(void* buffer, size_t count);
  // 1 when an open port was closed, 0 when none was open.
  int Close();

  // Called when the phone is silent far longer than it should be: logs, once
  // per open port, every other process that holds the port open, since such
  // a process reads the phone's answers and the job stalls without a word.
  void ReportOtherUsers();

  // The channel as a transport: a read sets its own time-out first.
  int64_t write(const void* data, size_t count) override { return CommSend(data, count); }
  int64_t read(void* buffer, size_t count, uint32_t timeoutMs) override {
    return SetTimeouts(timeoutMs) ? CommRecv(buffer, count) : -1;
  }
  void reportSilence() override { ReportOtherUsers(); }
  bool openPort(const std::string& portName) override {
    return Open(portName, kWorkerBaudRate, kWorkerQueueBytes, kWorkerQueueBytes) != 0;
  }
  void closePort() override { Close(); }

  bool IsOpen() const { return port_.isOpen(); }
  // System error code of the last failed operation (0 when none failed).
  int lastError() const { return lastError_; }

 private:
  int fail(int error, unsigned line, const char* format);

  platform::SerialPort port_;
  int lastError_ = 0;
  bool otherUsersReported_ = false;
};

}  // namespace zor
