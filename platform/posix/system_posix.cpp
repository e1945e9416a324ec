/*
 * Answers process and system questions on POSIX: the executable's path, folders from environment
 * variables, directory access, calendar time, host and user names, and appending bytes to a file.
 * No function keeps state between calls, and failures come back as empty strings or errno values
 * rather than exceptions.
 */
#include "zor/platform/system.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace zor::platform {

// Returns an empty string when /proc/self/exe cannot be read; the error_code overload of
// read_symlink keeps this from throwing.
std::string executablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

namespace {

// A set, non-empty variable wins, with trailing slashes trimmed but a lone "/" kept: "/opt/zor//"
// becomes "/opt/zor". Otherwise the executable's folder is used, or "." when that path has no
// parent, as when executablePath() was empty.
std::string directoryFromEnvironment(const char* variable) {
  if (auto value = environmentValue(variable); value && !value->empty()) {
    std::string dir = *value;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
  }
  auto exe = std::filesystem::path(executablePath());
  auto dir = exe.parent_path().string();
  return dir.empty() ? std::string(".") : dir;
}

}  // namespace

std::string dataDirectory() {
  return directoryFromEnvironment("ZOR_HOME");
}

std::string programsDirectory() {
  return directoryFromEnvironment("ZOR_PROGRAMS");
}

std::string programDirectory() {
  return dataDirectory();
}

// A failed stat returns the default check unchanged. The group name comes from a reentrant lookup
// into a 4096-byte scratch buffer; if the lookup fails, check.group keeps its default.
DirectoryCheck checkDirectory(const std::string& path) {
  DirectoryCheck check;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return check;
  group entry{};
  group* owner = nullptr;
  char names[4096];
  if (::getgrgid_r(info.st_gid, &entry, names, sizeof names, &owner) == 0 && owner != nullptr) {
    check.group = owner->gr_name;
  }
  if (!S_ISDIR(info.st_mode)) {
    check.access = DirectoryAccess::kNotADirectory;
  } else {
    // Creating and renaming files needs write and search permission; access()
    // also answers for a read-only mount and for supplementary groups.
    check.access = ::access(path.c_str(), W_OK | X_OK) == 0 ? DirectoryAccess::kWritable
                                                            : DirectoryAccess::kReadOnly;
  }
  return check;
}

std::optional<std::string> environmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

namespace {

// struct tm counts years from 1900 and months from 0, so both are shifted: tm_mon 0 becomes month
// 1. Milliseconds are truncated from microseconds, so 999999 µs gives 999.
CalendarTime fromTimeval(const timeval& tv, bool local) {
  struct tm parts {};
  time_t secs = tv.tv_sec;
  if (local) {
    ::localtime_r(&secs, &parts);
  } else {
    ::gmtime_r(&secs, &parts);
  }
  CalendarTime t;
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.day = parts.tm_mday;
  t.weekday = parts.tm_wday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  t.second = parts.tm_sec;
  t.millisecond = static_cast<int>(tv.tv_usec / 1000);
  return t;
}

timeval now() {
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  return tv;
}

}  // namespace

CalendarTime localTime() {
  return fromTimeval(now(), true);
}
CalendarTime systemTime() {
  return fromTimeval(now(), false);
}

// %c is the locale's own date-and-time form. strftime returns 0 when the text does not fit in 128
// bytes, which gives an empty string.
std::string localTimeText() {
  time_t secs = ::time(nullptr);
  struct tm parts {};
  ::localtime_r(&secs, &parts);
  char text[128];
  size_t n = ::strftime(text, sizeof text, "%c", &parts);
  return std::string(text, n);
}

int processId() {
  return static_cast<int>(::getpid());
}

std::string localTimeIso8601() {
  time_t secs = ::time(nullptr);
  struct tm parts {};
  ::localtime_r(&secs, &parts);
  char text[64];
  size_t n = ::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &parts);
  // strftime gives the offset as +hhmm; ISO 8601's extended form wants +hh:mm.
  if (n < 5) return std::string(text, n);
  // Splits off the offset's last two digits and inserts a colon, so "...+0530" becomes
  // "...+05:30".
  return std::string(text, n - 2) + ':' + std::string(text + n - 2, 2);
}

// The buffer starts zeroed and one byte is held back, so the name stays terminated even if
// gethostname truncates it.
std::string hostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string userName() {
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
    return found->pw_name;
  return environmentValue("USER").value_or(std::string());
}

// Returns 0 or an errno value. An interrupted write is retried, and a short write counts as
// ENOSPC. A close failure is reported only when the write itself succeeded.
int appendToFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int error = 0;
  ssize_t written;
  do {
    written = ::write(fd, bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) {
    error = errno;
  } else if (static_cast<size_t>(written) != bytes.size()) {
    error = ENOSPC;
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace zor::platform
