/*
 * Creates a pseudo-terminal pair, so that a program can open the slave node as a serial port while
 * this side reads and writes the master end. plug opens and configures the pair, then announces
 * the slave path through the caller's announcer or the device map; unplug withdraws that
 * announcement before closing both ends. Reads and writes use a non-blocking master and wait in
 * poll until a Deadline, so each call is bounded in time.
 */
#include "zor/platform/virtual_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "zor/platform/device_map.h"

namespace zor::platform {

namespace {

// Never returns 0, so a failure is never read as success: EIO stands in whenever errno holds
// nothing.
int lastError() {
  return errno != 0 ? errno : EIO;
}

int64_t fail(int* error, int code) {
  if (error != nullptr) *error = code;
  return -1;
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

VirtualSerialPort::~VirtualSerialPort() {
  unplug();
}

// The moved-from port is left with both descriptors at -1, so its own destructor has nothing to
// close.
VirtualSerialPort::VirtualSerialPort(VirtualSerialPort&& other) noexcept
    : masterFd_(std::exchange(other.masterFd_, -1)),
      slaveFd_(std::exchange(other.slaveFd_, -1)),
      deviceName_(std::move(other.deviceName_)),
      portName_(std::move(other.portName_)),
      slavePath_(std::move(other.slavePath_)),
      announcer_(std::move(other.announcer_)) {}

// Unplugs this port first, so its old pair is withdrawn and closed before the other's is taken
// over.
VirtualSerialPort& VirtualSerialPort::operator=(VirtualSerialPort&& other) noexcept {
  if (this != &other) {
    unplug();
    masterFd_ = std::exchange(other.masterFd_, -1);
    slaveFd_ = std::exchange(other.slaveFd_, -1);
    deviceName_ = std::move(other.deviceName_);
    portName_ = std::move(other.portName_);
    slavePath_ = std::move(other.slavePath_);
    announcer_ = std::move(other.announcer_);
  }
  return *this;
}

// Clearing the announcer makes plugPair add, and unplug remove, a device-map entry under
// deviceName.
int VirtualSerialPort::plug(const std::string& deviceName, const std::string& portName) {
  unplug();
  announcer_ = {};
  return plugPair(deviceName, portName);
}

int VirtualSerialPort::plug(PortAnnouncer announcer) {
  unplug();
  announcer_ = std::move(announcer);
  return plugPair({}, {});
}

// On any failure this closes what it opened and returns an errno value, leaving the members
// untouched; success returns 0. The slave is made raw so that bytes pass unchanged. The master is
// made non-blocking because readSome and writeAll rely on EAGAIN.
int VirtualSerialPort::plugPair(const std::string& deviceName, const std::string& portName) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return lastError();
  char name[128];
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
      ::ptsname_r(master, name, sizeof name) != 0) {
    int error = lastError();
    ::close(master);
    return error;
  }
  int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    int error = lastError();
    ::close(master);
    return error;
  }
  termios tio{};
  int error = 0;
  if (::tcgetattr(slave, &tio) == 0) {
    ::cfmakeraw(&tio);
    if (::tcsetattr(slave, TCSANOW, &tio) != 0) error = lastError();
  } else {
    error = lastError();
  }
  int flags = ::fcntl(master, F_GETFL);
  if (error == 0 && (flags < 0 || ::fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0)) {
    error = lastError();
  }
  if (error == 0) {
    // A caller's announcer receives only the slave path; without one, the device map receives both
    // names together with it.
    error = announcer_.plugged ? announcer_.plugged(name)
                               : addDevice(SerialDevice{deviceName, portName, name});
  }
  if (error != 0) {
    ::close(slave);
    ::close(master);
    return error;
  }
  masterFd_ = master;
  slaveFd_ = slave;
  deviceName_ = deviceName;
  portName_ = portName;
  slavePath_ = name;
  return 0;
}

// The device-map entry is removed only when no announcer was given. An announcer that has plugged
// but not unplugged gets no call here.
void VirtualSerialPort::unplug() {
  if (!isPlugged()) return;
  // The line goes first, so a scan never finds a port whose node is gone.
  if (announcer_.unplugged) {
    announcer_.unplugged(slavePath_);
  } else if (!announcer_.plugged) {
    removeDevice(deviceName_);
  }
  closeFd(slaveFd_);
  closeFd(masterFd_);
  slavePath_.clear();
}

// Returns the number of bytes read; 0 when count is 0 or the deadline passes with nothing read; or
// -1 with *error set. A read of 0 means the other side hung up and is reported as EIO. After poll
// wakes or is interrupted, the loop tries the read again.
int64_t VirtualSerialPort::readSome(void* buffer, size_t count, const Deadline& deadline,
                                    int* error) {
  if (!isPlugged()) return fail(error, EBADF);
  if (count == 0) return 0;
  for (;;) {
    ssize_t n = ::read(masterFd_, buffer, count);
    if (n > 0) return n;
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) return fail(error, n == 0 ? EIO : lastError());
    if (deadline.expired()) return 0;
    pollfd p{masterFd_, POLLIN, 0};
    if (::poll(&p, 1, deadline.remainingPollMs()) < 0 && errno != EINTR) {
      return fail(error, lastError());
    }
  }
}

// A negative timeout is clamped to 0. The read is still tried before the deadline is checked, so
// bytes already waiting are returned.
int64_t VirtualSerialPort::readWithin(void* buffer, size_t count, int timeoutMs, int* error) {
  return readSome(buffer, count, Deadline::afterMs(timeoutMs < 0 ? 0 : timeoutMs), error);
}

// All readSome calls share one deadline. The result is count, fewer bytes if the deadline passed,
// or -1 on error even when some bytes were already read.
int64_t VirtualSerialPort::readExactly(void* buffer, size_t count, Deadline deadline, int* error) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  size_t got = 0;
  while (got < count) {
    int64_t n = readSome(bytes + got, count - got, deadline, error);
    if (n < 0) return -1;
    if (n == 0) break;  // only at the deadline
    got += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(got);
}

// Returns the bytes sent, which is fewer than count only when the deadline expired while the
// master stayed full. A write of 0 is treated like EAGAIN and waits in poll.
int64_t VirtualSerialPort::writeAll(const void* buffer, size_t count, Deadline deadline,
                                    int* error) {
  if (!isPlugged()) return fail(error, EBADF);
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  size_t sent = 0;
  while (sent < count) {
    ssize_t n = ::write(masterFd_, bytes + sent, count - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return fail(error, lastError());
    if (deadline.expired()) break;
    pollfd p{masterFd_, POLLOUT, 0};
    if (::poll(&p, 1, deadline.remainingPollMs()) < 0 && errno != EINTR) {
      return fail(error, lastError());
    }
  }
  return static_cast<int64_t>(sent);
}

}  // namespace zor::platform
