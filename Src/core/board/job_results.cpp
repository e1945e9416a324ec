/*
 * Formats one ended job as a single JSON line and appends it to the results file. A mutex
 * serialises path changes and appends, so records from different threads do not interleave.
 */
#include "board/job_results.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <system_error>

#include "log/run_log.h"
#include "zor/platform/system.h"

namespace zor {
namespace {

const char* modeText(int mode) {
  static constexpr const char* kModes[] = {"USB", "COM+USB", "USB+USB"};
  // Codes outside 0 to 2 are written as "unknown" instead of indexing past the table.
  return mode >= 0 && mode < 3 ? kModes[mode] : "unknown";
}

const char* typeText(int type) {
  static constexpr const char* kTypes[] = {"AP", "Modem", "AP+Modem"};
  return type >= 0 && type < 3 ? kTypes[type] : "unknown";
}

}  // namespace

std::string jobResultLine(const JobResult& result) {
  nlohmann::ordered_json line;
  line["time"] = result.endTime;
  line["station"] = result.station;
  line["operator"] = result.user;
  line["row"] = result.row;
  line["com"] = result.com;
  line["virtual_port"] = result.virtualPort;
  line["mode"] = modeText(result.mode);
  line["type"] = typeText(result.type);
  line["image"] = result.image;
  char crc[8];
  std::snprintf(crc, sizeof crc, "0x%04X", result.imageCrc);
  line["image_crc"] = crc;
  line["hardware_version"] = result.hardwareVersion;
  line["bytes_sent"] = result.bytesSent;
  // Durations are rounded to tenths of a second: 12.34 s becomes 123 tenths and is written as
  // 12.3.
  line["duration_s"] = static_cast<double>(std::llround(result.seconds * 10)) / 10;
  line["result"] = result.success ? "SUCCESS" : "FAIL";
  // Only failed jobs carry a failure field.
  if (!result.success) line["failure"] = result.failureText;
  // Texts from files and phones need not be UTF-8; they must not stop the
  // record.
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
}

void JobResultLog::setPath(std::string path) {
  std::lock_guard lock(mutex_);
  path_ = std::move(path);
}

std::string JobResultLog::path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

bool JobResultLog::append(const JobResult& result) {
  std::lock_guard lock(mutex_);
  // With no path set, nothing is written and the append still counts as done.
  if (path_.empty()) return true;
  const int error = platform::appendToFile(path_, jobResultLine(result));
  if (error == 0) return true;
  // A non-zero return is read as an errno-style code so the log can name the error, and the caller
  // gets false.
  ZOR_LOG(kUnitZORView, kLogError, "Cannot append the result of row %d to %s: %s", result.row,
          path_.c_str(), std::generic_category().message(error).c_str());
  return false;
}

}  // namespace zor
