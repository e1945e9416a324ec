/*
 * Writes the module trace file. start() opens it when the environment switch is on and writes a
 * session banner. name, time and params each build one whole entry with textf and hand it to
 * writeEntry, which writes and flushes under the mutex. Each entry method checks isOpen() first
 * and writeEntry checks again under the lock, so a close in between just drops the entry.
 * fileTimeNow supplies the time entries' 100-nanosecond count.
 */
#include "trace_log.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "text_format.h"
#include "zor/platform/system.h"

namespace zor::modloader {

namespace {

constexpr const char* kSwitchName = "PS_VYRTraceLog";
constexpr const char* kEmptyBannerLine =
    "<! |\t                                                >\n";

}  // namespace

uint64_t fileTimeNow() {
  // 369 years of days between 1601-01-01 and 1970-01-01, in 100 ns units.
  constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;
  const auto sinceUnixEpoch = std::chrono::system_clock::now().time_since_epoch();
  // Nanoseconds divided by 100 give the units; for example 1,500 ns is 15 units.
  const auto units =
      std::chrono::duration_cast<std::chrono::nanoseconds>(sinceUnixEpoch).count() / 100;
  return kUnixEpochAsFileTime + static_cast<uint64_t>(units);
}

bool TraceLog::switchOn() {
  // The environment is read again only while the switch has not been seen on.
  if (!switchSeenOn_) {
    auto value = platform::environmentValue(kSwitchName);
    // Once on, on for the life of the process.
    switchSeenOn_ = value.has_value() && *value == "1";
  }
  return switchSeenOn_;
}

int TraceLog::start() {
  std::lock_guard lock(mutex_);
  // Closing comes before the switch test, so a new start never leaves the previous file open.
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!switchOn()) return 0;

  std::error_code ec;
  std::string directory = std::filesystem::current_path(ec).string();
  // If the working directory cannot be found, the log goes to ".".
  if (ec) directory.assign(1, '.');
  const int pid = platform::processId();
  const platform::CalendarTime utc = platform::systemTime();
  fileName_ = textf("%s/PS_VyrTrace_%d_%02d-%02d-%4d_%02dH%02dm%02ds.log", directory.c_str(), pid,
                    utc.day, utc.month, utc.year, utc.hour, utc.minute, utc.second);
  // Appending means two starts of one process within the same second share one file.
  file_ = std::fopen(fileName_.c_str(), "a");
  // On failure file_ stays null, so every later entry is dropped.
  if (file_ == nullptr) return 4;

  std::string banner = "\n\n<! ==================================================== >\n";
  banner += kEmptyBannerLine;
  banner += "<! |\tNew Session Trace                               >\n";
  banner += kEmptyBannerLine;
  banner += textf("<! |\tProcess ID : %06d                             >\n", pid);
  banner += textf("<! |\tDate (D/M/Y) : %02d/%02d/%4d                       >\n", utc.day,
                  utc.month, utc.year);
  banner += textf("<! |\tTime : %02dH %02dm %02ds                              >\n", utc.hour,
                  utc.minute, utc.second);
  banner += kEmptyBannerLine;
  banner += "<! ==================================================== >\n\n\n";
  std::fwrite(banner.data(), 1, banner.size(), file_);
  std::fflush(file_);
  return 0;
}

bool TraceLog::close() {
  std::lock_guard lock(mutex_);
  if (file_ == nullptr) return true;
  // file_ is cleared even when fclose fails, so a failed close is reported once.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  return closed;
}

bool TraceLog::isOpen() const {
  std::lock_guard lock(mutex_);
  return file_ != nullptr;
}

std::string TraceLog::fileName() const {
  std::lock_guard lock(mutex_);
  return fileName_;
}

void TraceLog::writeEntry(const std::string& entry) {
  std::lock_guard lock(mutex_);
  if (file_ == nullptr) return;
  std::fwrite(entry.data(), 1, entry.size(), file_);
  std::fflush(file_);
}

void TraceLog::name(const char* functionName) {
  if (!isOpen()) return;
  writeEntry(textf("<NAME> %s <\\NAME>\n", functionName != nullptr ? functionName : ""));
}

void TraceLog::time(int32_t mode, const char* functionName) {
  // Any mode other than 0 (start) and 1 (stop) writes nothing.
  if (mode != 0 && mode != 1) return;
  if (!isOpen()) return;
  const uint64_t now = fileTimeNow();
  // For example a count of 0x100000005 gives high 1 and low 5, written as "15".
  const auto high = static_cast<unsigned>(now >> 32);
  const auto low = static_cast<unsigned>(now & 0xFFFFFFFFu);
  const char* name = functionName != nullptr ? functionName : "";
  // The halves are written as two decimal numbers back to back; readers of
  // existing logs take them that way.
  if (mode == 0) {
    writeEntry(textf("<START_TIME_%s> %u%u <\\TIME>\n", name, high, low));
  } else {
    writeEntry(textf("<STOP_TIME_%s> %u%u <\\STOP_TIME>\n\n", name, high, low));
  }
}

void TraceLog::params(int32_t count, va_list args) {
  if (!isOpen()) return;
  std::string entry;
  // Each of the `count` triples must be passed with exactly these three types, in this order; a
  // count of 0 or less writes an empty entry.
  for (int32_t i = 0; i < count; ++i) {
    const char* typeName = va_arg(args, const char*);
    const int32_t sizeBytes = va_arg(args, int32_t);
    const auto* value = static_cast<const unsigned char*>(va_arg(args, const void*));
    if (typeName == nullptr) typeName = "";
    entry += textf("<%s> ", typeName);
    if (value == nullptr) {
      entry += "NULL ";
    } else {
      // Bytes are shown in memory order: an int32_t of 1 on a little-endian machine gives "0x01
      // 0x00 0x00 0x00".
      for (int32_t b = 0; b < sizeBytes; ++b) entry += textf("0x%02X ", value[b]);
    }
    entry += textf("<\\%s>\n", typeName);
  }
  writeEntry(entry);
}

}  // namespace zor::modloader
