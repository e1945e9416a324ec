#pragma once
// Program directory, environment values, clocks as calendar records and the
// process id.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zor::platform {

// Directory in which the tools find their files: $ZOR_HOME when set and not
// empty, else the directory of the running executable. No trailing '/'.
std::string programDirectory();

// Path of the running executable (/proc/self/exe resolved).
std::string executablePath();

// Environment value, or nothing when the variable is not set.
std::optional<std::string> environmentValue(const char* name);

// Calendar record of a point in time, as the system clocks give it.
struct CalendarTime {
  int year = 0;     // e.g. 2026
  int month = 0;    // 1-12
  int day = 0;      // 1-31
  int weekday = 0;  // 0 = Sunday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};
CalendarTime localTime();
CalendarTime systemTime();  // UTC

// The C library's "%c" form of the local time, e.g. "Sat Dec 12 15:23:10 2026".
std::string localTimeText();

int processId();

// The local time now in ISO 8601 with its offset from UTC, e.g.
// "2026-12-12T15:23:10+01:00".
std::string localTimeIso8601();
// The computer's host name and the name of the user running the process
// ("" when the system cannot say).
std::string hostName();
std::string userName();

// Appends `bytes` to the file at `path` (created 0644 when absent) with one
// write, so lines appended by several writers never mix. 0, or the system
// error code (a short write on a full disk is ENOSPC).
int appendToFile(const std::string& path, std::string_view bytes);

}  // namespace zor::platform
