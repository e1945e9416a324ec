#include "zor/platform/child_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "temp_dir.h"

namespace zor::platform {
namespace {

TEST(ChildProcessTest, WhatIsSentIsTheChildsInputUntilFinishEndsIt) {
  test::TempDir dir;
  const std::string copy = dir.file("copy");
  ChildProcess child;
  ASSERT_TRUE(child.start("/bin/sh", {"-c", "cat > \"$1\"; exit 4", "sh", copy}));
  EXPECT_TRUE(child.send("first\n", Deadline::afterMs(2000)));
  EXPECT_TRUE(child.send("second\n", Deadline::afterMs(2000)));
  const ProcessRun run = child.finish(Deadline::afterMs(10000));
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_EQ(test::readFile(copy), "first\nsecond\n");
  EXPECT_FALSE(child.send("late\n", Deadline::afterMs(100)));
}

// A child that has gone is seen to, and makes sends fail quietly: no SIGPIPE
// ends the sender.
TEST(ChildProcessTest, SendsToAChildThatEndedFailWithoutASignal) {
  ChildProcess child;
  ASSERT_TRUE(child.start("/bin/true", {}));
  const auto deadline = Deadline::afterMs(10000);
  while (child.running() && !deadline.expired())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(child.running());
  EXPECT_FALSE(child.send("x\n", Deadline::afterMs(100)));
  EXPECT_FALSE(child.connected());
  EXPECT_EQ(child.finish(Deadline::afterMs(100)).exitCode, 0);
}

// A child that never reads holds the sender up only until the deadline, and
// one that does not end when its input ends is killed.
TEST(ChildProcessTest, AChildThatNeverReadsIsGivenUpAndKilled) {
  ChildProcess child;
  ASSERT_TRUE(child.start("/bin/sleep", {"30"}));
  const std::string block(1 << 20, 'x');
  EXPECT_FALSE(child.send(block, Deadline::afterMs(200)));
  EXPECT_FALSE(child.connected());
  const ProcessRun run = child.finish(Deadline::afterMs(200));
  EXPECT_TRUE(run.started);
  EXPECT_FALSE(run.ended);
}

TEST(ChildProcessTest, AMissingProgramIsNotStartedAndSaysWhy) {
  ChildProcess child;
  EXPECT_FALSE(child.start("/nonexistent/window", {}));
  EXPECT_EQ(child.startError(), ENOENT);
  EXPECT_FALSE(child.connected());
  EXPECT_FALSE(child.finish(Deadline::afterMs(100)).started);
}

}  // namespace
}  // namespace zor::platform
