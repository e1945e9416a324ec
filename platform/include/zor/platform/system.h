#pragma once
// The station's directories, environment values, clocks as calendar records
// and the process id.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zor::platform {

// An installed station keeps its programs in a tree the operator cannot
// write and its settings, log and backups in a directory the operator's
// group can (docs/platform.md lists which file goes where). A build tree is
// both at once: each directory defaults to the folder of the running
// executable. No trailing '/' on either.

// Where the tools write and read back their own files (ZORCfg.ini,
// ZORLog.txt, Backup/, trace files): $ZOR_HOME when set and not empty.
std::string dataDirectory();

// Where the tools find the files they only read (helper programs, the
// version policy library, the help file): $ZOR_PROGRAMS when set and not
// empty.
std::string programsDirectory();

// The one directory of a build tree, split in two for an installed station:
// each use must say which side it means (a file it writes, or one it only
// reads), so the old name warns.
[[deprecated("dataDirectory() for files written, programsDirectory() for files read")]] std::string
programDirectory();

// Whether the tools can create and replace files in a directory.
enum class DirectoryAccess { kWritable, kMissing, kNotADirectory, kReadOnly };
struct DirectoryCheck {
  DirectoryAccess access = DirectoryAccess::kMissing;
  std::string group;  // the directory's group name, when it has one
};
DirectoryCheck checkDirectory(const std::string& path);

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
