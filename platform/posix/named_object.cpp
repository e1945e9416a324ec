/*
 * Turns plain object names into system names and lock file paths, takes one-byte record locks on
 * an open file description with or without a deadline, and formats errno text. systemObjectName
 * gives the "/X" form; lockFilePath strips that slash back off to build the file name.
 */
#include "named_object.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace zor::platform::detail {

std::optional<std::string> systemObjectName(const std::string& name) {
  constexpr size_t kMaxNameChars = 200;
  if (name.empty() || name.size() > kMaxNameChars) return std::nullopt;
  if (name.find('\0') != std::string::npos) return std::nullopt;
  std::string system = "/" + name;
  for (size_t i = 1; i < system.size(); ++i) {
    // Starting at index 1 keeps the leading slash, so "a/b" becomes "/a_b".
    if (system[i] == '/') system[i] = '_';
  }
  return system;
}

std::string lockFileDirectory() {
  // Static, so the directory is chosen once per process, on the first call.
  static const std::string dir = ::access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
  return dir;
}

std::string lockFilePath(const char* kind, const std::string& systemName) {
  return lockFileDirectory() + "/zor-" + kind + "." + systemName.substr(1);
}

bool setRecordLock(int fd, off_t byte, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool setRecordLockUntil(int fd, off_t byte, short type, Deadline deadline) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (setRecordLock(fd, byte, type)) return true;
    // EACCES counts as a conflict like EAGAIN, since fcntl may report a held lock either way; any
    // other error ends at once.
    if (errno != EAGAIN && errno != EACCES) return false;
    if (deadline.expired()) return false;
    std::this_thread::sleep_for(std::min(pause, deadline.remaining()));
    pause = std::min(pause * 2, std::chrono::milliseconds(10));
  }
}

std::string errorText(const std::string& what, int err) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = ::strerror_r(err, buffer, sizeof buffer);
  return what + ": " + text;
}

}  // namespace zor::platform::detail
