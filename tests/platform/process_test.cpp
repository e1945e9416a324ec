/*
 * Runs real programs through runProcess and checks argument passing, the exit code, ENOENT when
 * the program is missing, and a deadline that stops a program that runs on.
 */
#include "zor/platform/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

#include "temp_dir.h"

namespace zor::platform {
namespace {

TEST(ProcessTest, RunsToTheEndWithArgumentsAndReportsTheExitCode) {
  test::TempDir dir;
  std::string marker = dir.file("marker");
  // "sh" fills $0, so "two words" reaches the script whole as $1 and the marker path as $2.
  auto run = runProcess("/bin/sh",
                        {"-c", "printf '%s' \"$1\" > \"$2\"; exit 3", "sh", "two words", marker});
  EXPECT_TRUE(run.started);
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(test::readFile(marker), "two words");
}

TEST(ProcessTest, MissingProgramIsNotStartedAndSaysWhy) {
  auto run = runProcess("/nonexistent/helper", {});
  EXPECT_FALSE(run.started);
  EXPECT_EQ(run.startError, ENOENT);
}

TEST(ProcessTest, DeadlineKillsAProgramThatRunsOn) {
  auto begin = std::chrono::steady_clock::now();
  auto run = runProcess("/bin/sleep", {"30"}, Deadline::afterMs(200));
  auto took = std::chrono::steady_clock::now() - begin;
  EXPECT_TRUE(run.started);
  EXPECT_FALSE(run.ended);
  // The lower bound shows the child was not stopped before its 200 ms deadline; the upper bound
  // shows it was not left to sleep its 30 s.
  EXPECT_GE(took, std::chrono::milliseconds(150));
  EXPECT_LT(took, std::chrono::seconds(10));
}

}  // namespace
}  // namespace zor::platform
