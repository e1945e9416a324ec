#pragma once
// The shared trace log "PS_VyrTrace_<pid>_<date>_<time>.log" in the working
// directory, in which modules record the functions they enter, their
// parameters and their start and stop times. It exists only when the
// environment value PS_VYRTraceLog is "1" at a start of the loader.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace zor::modloader {

class TraceLog {
 public:
  TraceLog() = default;
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;

  // Opens a new log when the switch is on. 0, or 4 when the file cannot be
  // created. A log left open by an earlier start is closed first.
  int start();
  // False when the file could not be closed properly.
  bool close();
  bool isOpen() const;
  std::string fileName() const;

  // Entries; each is written whole and flushed. Nothing while closed.
  void name(const char* functionName);
  void time(int32_t mode, const char* functionName);
  // `count` triples (const char* typeName, int32_t sizeBytes, const void* value).
  void params(int32_t count, va_list args);

 private:
  bool switchOn();
  void writeEntry(const std::string& entry);

  mutable std::mutex mutex_;
  std::FILE* file_ = nullptr;
  std::string fileName_;
  bool switchSeenOn_ = false;
};

// Now as a count of 100-nanosecond units since 1 January 1601 (UTC), the
// unit the trace log's time entries have always been written in.
uint64_t fileTimeNow();

}  // namespace zor::modloader
