// The results file: one whole JSON line a record, lines of many writers
// never mixed, and a file that cannot be written is a run-log error only.
#include "board/job_results.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "log/run_log.h"
#include "temp_dir.h"

namespace zor {
namespace {

// The assertions below expect mode 1 and type 2 to be written as "COM+USB" and "AP+Modem", and the
// CRC as a hex string.
JobResult failedJob(int row) {
  JobResult result;
  result.endTime = "2026-12-12T15:23:10+01:00";
  result.row = row;
  result.com = "COM3";
  result.mode = 1;
  result.type = 2;
  result.imageCrc = 0xBEEF;
  result.image = "/images/\xff.bin";  // not UTF-8
  result.failureText = "Error!!!";
  return result;
}

TEST(JobResults, LinesOfManyWritersStayWholeAndReadBack) {
  test::TempDir dir;
  JobResultLog log;
  log.setPath(dir.file("results.jsonl"));
  std::vector<std::thread> writers;
  for (int w = 0; w < 10; ++w) {
    writers.emplace_back([&log, w] {
      // Ten threads append 50 records each at the same time, so the file must end up with 500
      // lines.
      for (int i = 0; i < 50; ++i) EXPECT_TRUE(log.append(failedJob(w + 1)));
    });
  }
  for (auto& writer : writers) writer.join();
  std::istringstream in(test::readFile(dir.file("results.jsonl")));
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    // Each line has to parse as JSON by itself, which would fail if two writers' bytes
    // interleaved.
    auto record = nlohmann::json::parse(line);
    EXPECT_EQ(record["result"], "FAIL");
    EXPECT_EQ(record["failure"], "Error!!!");
    EXPECT_EQ(record["mode"], "COM+USB");
    EXPECT_EQ(record["type"], "AP+Modem");
    EXPECT_EQ(record["image_crc"], "0xBEEF");
  }
  EXPECT_EQ(lines, 500);
}

TEST(JobResults, AFileThatCannotBeWrittenIsOneRunLogError) {
  test::TempDir dir;
  ASSERT_TRUE(RunLog::instance().open(dir.file("ZORLog.txt"), kLogError));
  JobResultLog log;
  // A folder that does not exist makes the append fail.
  log.setPath(dir.file("no-such-folder/results.jsonl"));
  EXPECT_FALSE(log.append(failedJob(4)));
  RunLog::instance().close();
  const std::string text = test::readFile(dir.file("ZORLog.txt"));
  // The failure is logged as an error line with a source location, followed by the row number, the
  // path and the system's error text.
  EXPECT_NE(text.find("error: file ..\\Src\\ZORView, line "), std::string::npos) << text;
  EXPECT_NE(text.find("Cannot append the result of row 4 to " +
                      dir.file("no-such-folder/results.jsonl") + ": No such file or directory"),
            std::string::npos)
      << text;

  log.setPath("");  // off: nothing to write, nothing wrong
  EXPECT_TRUE(log.append(failedJob(4)));
}

}  // namespace
}  // namespace zor
