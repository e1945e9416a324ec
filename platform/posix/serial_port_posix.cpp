/*
 * Serial port access on a non-blocking tty descriptor. open resolves a path or mapped name, makes
 * the port exclusive with flock plus TIOCEXCL, sets raw 8N1 at a listed speed, then applies
 * default timeouts and purges. read and write turn the stored timeouts into Deadlines and wait
 * with poll. Errors come back as errno values, and failedOpenStep_ records the open stage that
 * failed. close waits a bounded time for output to drain and clears the exclusive flag.
 */
#include "zor/platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "zor/platform/deadline.h"
#include "zor/platform/device_map.h"

namespace zor::platform {

static_assert(kErrorFileNotFound == ENOENT, "an absent port must read as the system's ENOENT");

namespace {

struct BaudRate {
  uint32_t baud;
  speed_t speed;
};

// Only these exact rates are accepted; open rejects any other baud with EINVAL.
constexpr BaudRate kBaudRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {3000000, B3000000}, {4000000, B4000000},
};

bool speedFor(uint32_t baud, speed_t& speed) {
  for (const auto& rate : kBaudRates) {
    if (rate.baud == baud) {
      speed = rate.speed;
      return true;
    }
  }
  return false;
}

// Never returns 0, so a failure cannot read as success when errno was left unset.
int lastError() {
  return errno != 0 ? errno : EIO;
}

// Unix98 pseudo-terminal slaves have majors 136 to 143.
bool isPseudoTerminalSlave(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  unsigned int devMajor = major(st.st_rdev);
  return devMajor >= 136 && devMajor <= 143;
}

// Total time of an operation on `count` bytes; nothing when it has no limit.
Deadline totalDeadline(uint32_t multiplierMs, uint32_t constantMs, size_t count) {
  // Multiplier 10, constant 50 and 100 bytes give 1050 ms; both zero mean no limit.
  uint64_t total = static_cast<uint64_t>(multiplierMs) * count + constantMs;
  if (total == 0) return Deadline::never();
  constexpr uint64_t kLongest = uint64_t{1} << 40;  // keeps the clock arithmetic in range
  return Deadline::afterMs(static_cast<int64_t>(total < kLongest ? total : kLongest));
}

// Returns a reference to one of its arguments, so both must outlive the result; on a tie it picks
// a.
const Deadline& earlier(const Deadline& a, const Deadline& b) {
  return a.at() <= b.at() ? a : b;
}

// Returns -1 and stores the code only when the caller passed somewhere to put it.
int64_t fail(int* error, int code) {
  if (error != nullptr) *error = code;
  return -1;
}

int configureLine(int fd, speed_t speed, SerialOpenStep& step) {
  termios tio{};
  // step names the stage before it runs, so a failure leaves the stage that failed in the caller's
  // variable.
  step = SerialOpenStep::kGetState;
  if (::tcgetattr(fd, &tio) != 0) return lastError();
  step = SerialOpenStep::kSetState;
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
  // Eight data bits, no parity, one stop bit, modem lines ignored, receiver enabled.
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  // With O_NONBLOCK and VMIN 1 an empty line reads as EAGAIN, so a read of 0
  // can only mean the line hung up.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return lastError();
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return lastError();
  return 0;
}

}  // namespace

SerialPort::~SerialPort() {
  close();
}

SerialPort::SerialPort(SerialPort&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      pseudoTerminal_(std::exchange(other.pseudoTerminal_, false)),
      devicePath_(std::move(other.devicePath_)),
      timeouts_(other.timeouts_) {
  // A moved-from string has no guaranteed contents, so it is cleared explicitly.
  other.devicePath_.clear();
}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    pseudoTerminal_ = std::exchange(other.pseudoTerminal_, false);
    devicePath_ = std::move(other.devicePath_);
    other.devicePath_.clear();
    timeouts_ = other.timeouts_;
  }
  return *this;
}

void SerialPort::reset() {
  // Forgets the descriptor without closing it; call only once it is closed.
  fd_ = -1;
  pseudoTerminal_ = false;
  devicePath_.clear();
}

int SerialPort::open(std::string_view portName, uint32_t baud, uint32_t inQueueBytes,
                     uint32_t outQueueBytes) {
  close();
  // The step is set before each argument check, so, for example, an unsupported baud reports
  // kSetState.
  failedOpenStep_ = SerialOpenStep::kOpen;
  if (portName.empty()) return EINVAL;
  failedOpenStep_ = SerialOpenStep::kQueues;
  // The queue sizes are only checked for zero here.
  if (inQueueBytes == 0 || outQueueBytes == 0) return EINVAL;
  failedOpenStep_ = SerialOpenStep::kSetState;
  speed_t speed{};
  if (!speedFor(baud, speed)) return EINVAL;
  failedOpenStep_ = SerialOpenStep::kOpen;

  std::string path;
  // A leading '/' means a device path; any other name must be in the port map, or the result is
  // ENOENT.
  if (portName.front() == '/') {
    path = std::string(portName);
  } else if (auto mapped = lookupPort(portName)) {
    path = std::move(*mapped);
  } else {
    return kErrorFileNotFound;
  }

  // O_NONBLOCK lets open return without waiting for the line, and lets reads and writes wait
  // through poll; O_NOCTTY keeps the port from becoming the controlling terminal.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return lastError();
  auto giveUp = [fd](int error) {
    ::close(fd);
    return error;
  };
  if (!::isatty(fd)) return giveUp(ENOTTY);
  // TIOCEXCL keeps out other users' opens; root passes it, so the lock on
  // the device node is what makes the port exclusive for everyone.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // A lock held elsewhere reports EBUSY.
    return giveUp(errno == EWOULDBLOCK ? EBUSY : lastError());
  }
  if (::ioctl(fd, TIOCEXCL) != 0) return giveUp(lastError());
  if (int error = configureLine(fd, speed, failedOpenStep_); error != 0) {
    ::ioctl(fd, TIOCNXCL);
    return giveUp(error);
  }

  // Members are set first because setTimeouts and purge require isOpen(); on their failure close()
  // undoes everything.
  fd_ = fd;
  pseudoTerminal_ = isPseudoTerminalSlave(fd);
  devicePath_ = std::move(path);
  failedOpenStep_ = SerialOpenStep::kTimeouts;
  if (int error = setTimeouts(SerialTimeouts{}); error != 0) {
    close();
    return error;
  }
  failedOpenStep_ = SerialOpenStep::kPurge;
  // Discards bytes left over from before this open; purge itself skips the transmit side on a
  // pseudo-terminal.
  if (int error = purge(true, true); error != 0) {
    close();
    return error;
  }
  return 0;
}

int SerialPort::setTimeouts(const SerialTimeouts& timeouts) {
  if (!isOpen()) return EBADF;
  // Only stored; read and write derive their deadlines from these values on each call.
  timeouts_ = timeouts;
  return 0;
}

// Reads until count bytes arrive, the total deadline passes, or, once a byte has come, the line
// stays quiet for readIntervalMs. A timeout returns the bytes so far, possibly 0; -1 means an
// error before any byte.
int64_t SerialPort::read(void* buffer, size_t count, int* error) {
  if (!isOpen()) return fail(error, EBADF);
  if (count == 0) return 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  const Deadline total =
      totalDeadline(timeouts_.readTotalMultiplierMs, timeouts_.readTotalConstantMs, count);
  Deadline quiet = Deadline::never();
  size_t got = 0;
  bool lineReportedHangUp = false;
  for (;;) {
    ssize_t n = ::read(fd_, bytes + got, count - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
      if (got == count) return static_cast<int64_t>(got);
      // The quiet timer restarts after every chunk; with readIntervalMs 20, a 20 ms silence ends
      // the read.
      if (timeouts_.readIntervalMs != 0) quiet = Deadline::afterMs(timeouts_.readIntervalMs);
      lineReportedHangUp = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A poll report of POLLHUP or POLLERR ends the read only if the next read also finds nothing.
    bool hungUp = n == 0 || errno == EIO || (errno == EAGAIN && lineReportedHangUp);
    if (hungUp || (n < 0 && errno != EAGAIN)) {
      // Bytes that came before the hang-up are still the caller's; the next
      // read reports the error.
      if (got > 0) return static_cast<int64_t>(got);
      return fail(error, hungUp ? EIO : lastError());
    }

    // Before the first byte only the total counts, so with no total limit the read waits until
    // data arrives.
    const Deadline& wait = got > 0 ? earlier(total, quiet) : total;
    if (wait.expired()) return static_cast<int64_t>(got);
    pollfd p{fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, wait.remainingPollMs());
    if (ready < 0) {
      if (errno == EINTR) continue;
      if (got > 0) return static_cast<int64_t>(got);
      return fail(error, lastError());
    }
    if (ready > 0) {
      if (p.revents & POLLNVAL) return fail(error, EBADF);
      lineReportedHangUp = (p.revents & (POLLHUP | POLLERR)) != 0;
    }
  }
}

int64_t SerialPort::write(const void* buffer, size_t count, int* error) {
  return writeBefore(
      buffer, count,
      totalDeadline(timeouts_.writeTotalMultiplierMs, timeouts_.writeTotalConstantMs, count),
      error);
}

// Returns as soon as any bytes are there, 0 when the deadline passes first, and ignores the stored
// timeouts.
int64_t SerialPort::readAvailable(void* buffer, size_t count, Deadline deadline, int* error) {
  if (!isOpen()) return fail(error, EBADF);
  if (count == 0) return 0;
  bool lineReportedHangUp = false;
  for (;;) {
    ssize_t n = ::read(fd_, buffer, count);
    if (n > 0) return static_cast<int64_t>(n);
    if (n < 0 && errno == EINTR) continue;
    bool hungUp = n == 0 || errno == EIO || (errno == EAGAIN && lineReportedHangUp);
    if (hungUp) return fail(error, EIO);
    if (n < 0 && errno != EAGAIN) return fail(error, lastError());
    if (deadline.expired()) return 0;
    pollfd p{fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, deadline.remainingPollMs());
    if (ready < 0 && errno != EINTR) return fail(error, lastError());
    if (ready > 0) {
      if (p.revents & POLLNVAL) return fail(error, EBADF);
      lineReportedHangUp = (p.revents & (POLLHUP | POLLERR)) != 0;
    }
  }
}

// Returns the count sent, fewer than count when the deadline passes; an error returns -1 even
// after a partial send.
int64_t SerialPort::writeBefore(const void* buffer, size_t count, Deadline total, int* error) {
  if (!isOpen()) return fail(error, EBADF);
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  size_t sent = 0;
  while (sent < count) {
    ssize_t n = ::write(fd_, bytes + sent, count - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return fail(error, lastError());
    if (total.expired()) break;
    pollfd p{fd_, POLLOUT, 0};
    int ready = ::poll(&p, 1, total.remainingPollMs());
    if (ready < 0 && errno != EINTR) return fail(error, lastError());
    if (ready > 0 && (p.revents & POLLNVAL)) return fail(error, EBADF);
    // Hang-up with POLLOUT still set lets the next write report the error itself.
    if (ready > 0 && !(p.revents & POLLOUT) && (p.revents & (POLLHUP | POLLERR))) {
      return fail(error, EIO);
    }
  }
  return static_cast<int64_t>(sent);
}

int SerialPort::purge(bool transmit, bool receive) {
  if (!isOpen()) return EBADF;
  // A pseudo-terminal has no transmit queue of its own: what was written
  // already sits in the peer's input, and flushing "output" would throw away
  // bytes the peer has not read yet.
  if (pseudoTerminal_) transmit = false;
  if (!transmit && !receive) return 0;
  // Picks the termios queue from the flags, for example TCIFLUSH when only receive is set.
  int queue = transmit && receive ? TCIOFLUSH : (transmit ? TCOFLUSH : TCIFLUSH);
  if (::tcflush(fd_, queue) != 0) return lastError();
  return 0;
}

int SerialPort::close() {
  if (!isOpen()) return 0;
  // tcdrain() may block for ever on a line nobody reads, so wait for the
  // output queue to empty against a deadline instead.
  int pending = 0;
  if (::ioctl(fd_, TIOCOUTQ, &pending) == 0 && pending > 0) {
    // Allows about 1 ms per pending byte plus 100 ms: 400 bytes pending gives 500 ms, polled every
    // millisecond.
    auto deadline = Deadline::afterMs(static_cast<int64_t>(pending) + 100);
    while (!deadline.expired()) {
      if (::ioctl(fd_, TIOCOUTQ, &pending) != 0 || pending <= 0) break;
      ::poll(nullptr, 0, 1);
    }
  }
  // The exclusive flag lives on the device, not on this descriptor, and
  // would keep out the next open while someone else holds the device.
  ::ioctl(fd_, TIOCNXCL);
  // reset runs even when close fails, so the object is always left closed.
  int result = ::close(fd_) == 0 ? 0 : lastError();
  reset();
  return result;
}

// Error codes here are errno values, so the generic category gives their text.
std::string errorText(int error) {
  return std::generic_category().message(error);
}

}  // namespace zor::platform
