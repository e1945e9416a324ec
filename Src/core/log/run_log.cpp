#include "log/run_log.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <system_error>
#include <vector>

#include "zor/platform/system.h"

namespace zor {

RunLog& RunLog::instance() {
  static RunLog log;
  return log;
}

const char* RunLog::levelPrefix(int level) {
  static constexpr const char* kPrefixes[] = {"info: ", "warn: ", "error: ", "fatal: "};
  return level >= 0 && level <= 3 ? kPrefixes[level] : nullptr;
}

bool RunLog::open(const std::string& path, int threshold) {
  std::string failure;
  {
    std::lock_guard lock(mutex_);
    if (file_ != nullptr) std::fclose(file_);
    // Append mode: every write lands at the current end of the file, so
    // other processes writing the same log never overwrite our lines.
    file_ = std::fopen(path.c_str(), "a");
    path_ = path;
    threshold_ = threshold;
    headerWritten_ = false;
    if (file_ == nullptr) failure = path + ": " + std::generic_category().message(errno);
    updateWrittenFrom();
  }
  if (!failure.empty()) {
    reportError(failure);
    return false;
  }
  return true;
}

void RunLog::close() {
  std::lock_guard lock(mutex_);
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  updateWrittenFrom();
}

bool RunLog::isOpen() const {
  std::lock_guard lock(mutex_);
  return file_ != nullptr;
}

void RunLog::setLevel(int threshold) {
  std::lock_guard lock(mutex_);
  threshold_ = threshold;
  updateWrittenFrom();
}

int RunLog::level() const {
  std::lock_guard lock(mutex_);
  return threshold_;
}

void RunLog::setErrorReporter(std::function<void(const std::string&)> reporter) {
  std::lock_guard lock(mutex_);
  reporter_ = std::move(reporter);
}

void RunLog::reportError(const std::string& text) {
  std::function<void(const std::string&)> reporter;
  {
    std::lock_guard lock(mutex_);
    reporter = reporter_;
  }
  if (reporter) {
    reporter(text);
  } else {
    std::fprintf(stderr, "ZORLog: %s\n", text.c_str());
  }
}

int RunLog::log(const char* unitPath, unsigned line, std::string_view message, int level) {
  const char* prefix = levelPrefix(level);
  if (prefix == nullptr || !wouldWrite(level)) return 0;

  std::string entry = prefix;
  entry += "file ";
  entry += unitPath != nullptr ? unitPath : "";
  entry += ", line ";
  entry += std::to_string(line);
  entry += ": ";
  entry += message;
  entry += '\n';

  std::string failure;
  {
    std::lock_guard lock(mutex_);
    if (level < threshold_ || file_ == nullptr) return 0;
    if (!headerWritten_) {
      entry.insert(0, platform::localTimeText() + "\n");
      headerWritten_ = true;
    }
    // One buffered write and one flush per entry under the lock: the line
    // reaches the file whole, never interleaved with another thread's.
    bool ok = std::fwrite(entry.data(), 1, entry.size(), file_) == entry.size();
    ok = std::fflush(file_) == 0 && ok;
    if (!ok) {
      failure = path_ + ": " + std::generic_category().message(errno);
      std::clearerr(file_);
    }
  }
  if (!failure.empty()) {
    reportError(failure);
    return 0;
  }
  return 1;
}

int RunLog::logf(const char* unitPath, unsigned line, int level, const char* format, ...) {
  if (levelPrefix(level) == nullptr || !wouldWrite(level)) return 0;
  // Measured, then written: each pass walks the arguments from the start.
  va_list args;
  va_start(args, format);
  // The analyser loses track of va_start on this path (a known false alarm).
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  const int needed = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string message;
  if (needed > 0) {
    message.resize(static_cast<size_t>(needed));
    va_start(args, format);
    std::vsnprintf(message.data(), message.size() + 1, format, args);
    va_end(args);
  }
  return log(unitPath, line, message, level);
}

}  // namespace zor
