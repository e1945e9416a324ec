#pragma once
// The record of every phone: each download job that ends (SUCCESS or FAIL,
// never a Stop) appends one JSON line to a results file, so a factory can say
// afterwards which phone got which image where, and why one failed.
//
// A line is written whole with one append and goes to disk at once; lines of
// several writers never mix. A file that cannot be written (a full disk, no
// permission) costs one run-log error per record, never the job.
#include <cstdint>
#include <mutex>
#include <string>

namespace zor {

inline constexpr const char* kResultsFileName = "results.jsonl";

struct JobResult {
  std::string endTime;  // local time of the end, ISO 8601 with its UTC offset
  std::string station;  // host name
  std::string user;     // the operator's user name
  int row = 0;          // NO. on the board, from 1
  std::string com;      // the row's port name ("" in mode "USB")
  std::string virtualPort;
  int mode = 0;
  int type = 0;
  std::string image;
  uint16_t imageCrc = 0;
  std::string hardwareVersion;
  uint64_t bytesSent = 0;
  double seconds = 0;
  bool success = false;
  std::string failureText;  // FAIL only
};

// The record as one line of JSON, ending in '\n'.
std::string jobResultLine(const JobResult& result);

class JobResultLog {
 public:
  // Where lines go; "" writes nothing.
  void setPath(std::string path);
  std::string path() const;

  // Appends the line of `result`. False (and one run-log error) when the
  // file could not take it.
  bool append(const JobResult& result);

 private:
  mutable std::mutex mutex_;
  std::string path_;
};

}  // namespace zor
