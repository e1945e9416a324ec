#pragma once
// Program directory, environment values, clocks as calendar records and the
// process id.
#include <cstdint>
#include <optional>
#include <string>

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
  int year = 0;    // e.g. 2026
  int month = 0;   // 1-12
  int day = 0;     // 1-31
  int weekday = 0; // 0 = Sunday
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

}  // namespace zor::platform
