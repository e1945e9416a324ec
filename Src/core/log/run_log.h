#pragma once
// The run log "ZORLog.txt": one text file collecting the diagnostic entries
// of the whole download tool, written whole-line by up to twenty worker
// threads and the board's thread.
//
// An entry is one line: "<level prefix>file <unit path>, line <n>: <message>\n".
// Before the first entry of a run the local date and time ("%c") is written
// on a line of its own; a run that logs nothing adds nothing to the file.
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace zor {

enum LogLevel : int { kLogInfo = 0, kLogWarn = 1, kLogError = 2, kLogFatal = 3 };

// Unit paths as the program's units name themselves in log entries.
inline constexpr const char* kUnitComm = "..\\Src\\Comm";
inline constexpr const char* kUnitCommDownload = "..\\Src\\CommDownload";
inline constexpr const char* kUnitVCommDownload = "..\\Src\\VCommDownload";
inline constexpr const char* kUnitZORView = "..\\Src\\ZORView";

class RunLog {
 public:
  RunLog() = default;
  ~RunLog() { close(); }
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // The log object of the process, reachable by every part of the program.
  static RunLog& instance();

  // Opens (creating it when missing, keeping its content) for appending,
  // shared with other readers and writers. Returns false and reports the
  // system's error text through the error reporter when it cannot.
  bool open(const std::string& path, int threshold);
  void close();
  bool isOpen() const;

  void setLevel(int threshold);
  int level() const;

  // 1 when written; 0 when below the threshold, not a level 0-3, the log is
  // not open, or the write failed (which is also reported).
  int log(const char* unitPath, unsigned line, std::string_view message, int level);
  // printf-style convenience.
  int logf(const char* unitPath, unsigned line, int level, const char* format, ...)
      __attribute__((format(printf, 5, 6)));

  // Receives the texts of file errors (open and write failures); the front
  // ends show them to the operator. Without one they go to stderr.
  void setErrorReporter(std::function<void(const std::string&)> reporter);

  static const char* levelPrefix(int level);

 private:
  void reportError(const std::string& text);
  bool wouldWrite(int level) const { return level >= writtenFrom_.load(std::memory_order_relaxed); }
  void updateWrittenFrom() { writtenFrom_.store(file_ != nullptr ? threshold_ : kLogFatal + 1); }

  mutable std::mutex mutex_;
  std::FILE* file_ = nullptr;
  std::string path_;
  int threshold_ = kLogError;
  // The lowest level written now, or above every level while the log is
  // closed: lets the many entries below the threshold (an answer byte a
  // frame from each of twenty workers) leave without taking the lock.
  std::atomic<int> writtenFrom_{kLogFatal + 1};
  bool headerWritten_ = false;
  std::function<void(const std::string&)> reporter_;
};

}  // namespace zor

// Logs through the process's run log with the calling source line.
#define ZOR_LOG(unit, level, ...) \
  ::zor::RunLog::instance().logf((unit), __LINE__, (level), __VA_ARGS__)
