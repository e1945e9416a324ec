/*
 * Checks the run log that appends leveled entries to a text file. Entries below the threshold
 * given to open are dropped. Each run writes one time header before its first written entry, and a
 * run that writes nothing adds no header. Writes from many threads must come out as whole lines.
 * An open that fails goes to the error reporter and leaves later logging as a no-op.
 */
#include "log/run_log.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace zor {
namespace {

// Splits on newlines, and getline adds no empty last element when the text ends with a newline.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// log and logf return 1 when the entry is written and 0 when it is dropped. With the kLogError
// threshold, info, warn, the unknown level 4 and the negative level are all dropped. The file then
// holds only the run header and the error line.
TEST(RunLog, DefaultThresholdKeepsErrorsAndDropsInfoAndWarnings) {
  test::TempDir dir;
  RunLog log;
  ASSERT_TRUE(log.open(dir.file("ZORLog.txt"), kLogError));
  EXPECT_EQ(log.log(kUnitCommDownload, 10, "recv ACK.", kLogInfo), 0);
  EXPECT_EQ(log.log(kUnitCommDownload, 11, "recv NAK.", kLogWarn), 0);
  EXPECT_EQ(log.logf(kUnitCommDownload, 12, kLogError,
                     "CommSend failed. llSendLen = %d, ulFrameLen = %u", -1, 14u),
            1);
  EXPECT_EQ(log.log(kUnitComm, 13, "level four", 4), 0);
  EXPECT_EQ(log.log(kUnitComm, 14, "negative", -1), 0);
  log.close();

  auto all = lines(test::readFile(dir.file("ZORLog.txt")));
  ASSERT_EQ(all.size(), 2u);
  // Each entry follows the form "level: file ..\Src\<unit>, line <n>: <text>", with the printf
  // arguments already filled in.
  EXPECT_EQ(all[1],
            "error: file ..\\Src\\CommDownload, line 12: CommSend failed. llSendLen = -1, "
            "ulFrameLen = 14");
}

// The log appends, so earlier text survives. The expected six lines are: the old line, header,
// first, second, a second header, and third. The quiet run contributes nothing.
TEST(RunLog, EachRunAddsOneHeaderBeforeItsFirstEntryAndAnEmptyRunNothing) {
  test::TempDir dir;
  const auto path = dir.file("ZORLog.txt");
  test::writeFile(path, "kept from before\n");
  {
    RunLog log;
    ASSERT_TRUE(log.open(path, kLogInfo));
    log.log(kUnitComm, 1, "first", kLogInfo);
    log.log(kUnitComm, 2, "second", kLogFatal);
  }
  {
    RunLog quiet;  // a run that logs nothing
    ASSERT_TRUE(quiet.open(path, kLogError));
    quiet.log(kUnitComm, 3, "below threshold", kLogWarn);
  }
  {
    RunLog log;
    ASSERT_TRUE(log.open(path, kLogInfo));
    log.log(kUnitComm, 4, "third", kLogWarn);
  }
  auto all = lines(test::readFile(path));
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[0], "kept from before");
  EXPECT_EQ(all[2], "info: file ..\\Src\\Comm, line 1: first");
  EXPECT_EQ(all[3], "fatal: file ..\\Src\\Comm, line 2: second");
  EXPECT_EQ(all[5], "warn: file ..\\Src\\Comm, line 4: third");
  // Headers are the local time in the C library's "%c" form, not entries.
  EXPECT_EQ(all[1].find("file "), std::string::npos);
  EXPECT_EQ(all[4].find("file "), std::string::npos);
  EXPECT_FALSE(all[1].empty());
}

// 20 threads each write 200 entries of over 300 characters. The file must hold 4000 entries plus
// one header, and every line must be a whole entry.
TEST(RunLog, LinesFromManyThreadsNeverInterleave) {
  test::TempDir dir;
  RunLog log;
  ASSERT_TRUE(log.open(dir.file("ZORLog.txt"), kLogInfo));
  constexpr int kThreads = 20;
  constexpr int kEntries = 200;
  const std::string payload(300, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEntries; ++i)
        log.logf(kUnitVCommDownload, t, kLogWarn, "%d %s", i, payload.c_str());
    });
  }
  for (auto& th : threads) th.join();
  log.close();

  auto all = lines(test::readFile(dir.file("ZORLog.txt")));
  ASSERT_EQ(all.size(), 1u + kThreads * kEntries);
  const std::regex entry("warn: file \\.\\.\\\\Src\\\\VCommDownload, line [0-9]+: [0-9]+ x{300}");
  for (size_t i = 1; i < all.size(); ++i) ASSERT_TRUE(std::regex_match(all[i], entry)) << all[i];
}

// A path under a missing directory cannot be opened. The reporter gets text naming that path, and
// even a fatal entry returns 0.
TEST(RunLog, AnUnopenableFileIsReportedAndLoggingIsHarmless) {
  test::TempDir dir;
  RunLog log;
  std::string reported;
  log.setErrorReporter([&](const std::string& text) { reported = text; });
  EXPECT_FALSE(log.open(dir.file("missing-dir/ZORLog.txt"), kLogInfo));
  EXPECT_NE(reported.find("missing-dir/ZORLog.txt"), std::string::npos);
  EXPECT_EQ(log.log(kUnitComm, 1, "nowhere to go", kLogFatal), 0);
}

}  // namespace
}  // namespace zor
