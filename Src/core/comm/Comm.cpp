/*
 * Implements the serial channel over a platform serial port. Every failing step goes through fail,
 * which keeps the system error, closes the port and logs one error, so callers only check results.
 * Open finishes by applying the default read time-out, so a port that rejects its time-outs ends
 * up closed.
 */
#include "comm/Comm.h"

#include <cerrno>

#include "log/run_log.h"
#include "zor/platform/device_map.h"
#include "zor/platform/port_users.h"

namespace zor {
namespace {

// The log text of the step of opening a port that failed.
const char* openStepFormat(platform::SerialOpenStep step) {
  // Maps the step that failed to its log text; kOpen, and any step not listed, falls through to
  // the CreateFile text.
  switch (step) {
    case platform::SerialOpenStep::kQueues:
      return "SetupComm failed with error %d.";
    case platform::SerialOpenStep::kGetState:
      return "GetCommConfig failed with error %d.";
    case platform::SerialOpenStep::kSetState:
      return "SetCommState failed with error %d.";
    case platform::SerialOpenStep::kTimeouts:
      return "SetCommTimeouts failed with error %d.";
    case platform::SerialOpenStep::kPurge:
      return "PurgeComm failed with error %d.";
    case platform::SerialOpenStep::kOpen:
      break;
  }
  return "CreateFile failed with error %d.";
}

}  // namespace

int CComm::fail(int error, unsigned line, const char* format) {
  lastError_ = error;
  port_.close();
  RunLog::instance().logf(kUnitComm, line, kLogError, format, error);
  return 0;
}

int CComm::Open(std::string_view portName, uint32_t baud, uint32_t inQueue, uint32_t outQueue) {
  // The platform port applies line settings, default time-outs and the purge
  // as part of its open; whatever step fails, the system error comes back.
  int error = port_.open(portName, baud, inQueue, outQueue);
  // A permission error can log the platform's advice as an extra entry before the step's own
  // error.
  if (error == EACCES) {
    // The error number alone leaves the operator guessing.
    const std::string path = portName.starts_with('/')
                                 ? std::string(portName)
                                 : platform::lookupPort(portName).value_or(std::string());
    if (std::string advice = platform::permissionAdvice(path); !advice.empty()) {
      RunLog::instance().logf(kUnitComm, __LINE__, kLogError, "%s", advice.c_str());
    }
  }
  if (error != 0) return fail(error, __LINE__, openStepFormat(port_.failedOpenStep()));
  // These are cleared only on success, so ReportOtherUsers can report once for each newly opened
  // port.
  lastError_ = 0;
  otherUsersReported_ = false;
  return SetTimeouts(kDefaultReadTimeoutMs);
}

int CComm::SetTimeouts(uint32_t readTotalMs) {
  platform::SerialTimeouts timeouts;
  timeouts.readIntervalMs = 1;
  timeouts.readTotalMultiplierMs = 0;
  timeouts.readTotalConstantMs = readTotalMs;
  timeouts.writeTotalMultiplierMs = 1;
  // With these values, a write of 900 bytes may take up to 1 ms × 900 + 100 ms = 1000 ms before it
  // returns short.
  timeouts.writeTotalConstantMs = 100;
  int error = port_.isOpen() ? port_.setTimeouts(timeouts) : EBADF;
  if (error != 0) return fail(error, __LINE__, "SetCommTimeouts failed with error %d.");
  return 1;
}

int64_t CComm::CommSend(const void* buffer, size_t count) {
  // A purge failure leaves written at -1, so it is logged under the WriteFile text with the
  // purge's error.
  int error = port_.isOpen() ? port_.purge(true, false) : EBADF;
  int64_t written = -1;
  if (error == 0) written = port_.write(buffer, count, &error);
  if (written < 0) {
    fail(error, __LINE__, "WriteFile failed with error %d.");
    return -1;
  }
  return written;
}

int64_t CComm::CommRecv(void* buffer, size_t count) {
  int error = EBADF;
  int64_t got = port_.isOpen() ? port_.read(buffer, count, &error) : -1;
  if (got < 0) {
    fail(error, __LINE__, "ReadFile failed with error %d.");
    return -1;
  }
  return got;
}

void CComm::ReportOtherUsers() {
  if (otherUsersReported_ || !port_.isOpen()) return;
  otherUsersReported_ = true;
  for (const platform::PortUser& user : platform::processesUsing(port_.devicePath())) {
    RunLog::instance().logf(kUnitComm, __LINE__, kLogError,
                            "%s is also open in %s (pid %d): it may take the phone's answers.",
                            port_.devicePath().c_str(), user.command.c_str(), user.pid);
  }
}

int CComm::Close() {
  if (!port_.isOpen()) return 0;
  port_.close();
  return 1;
}

}  // namespace zor
