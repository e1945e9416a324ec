/*
 * Checks that the notify export tells a plain callback whether a tracer port is in the device map:
 * once at start, then on each change, and never after a stop. Later calls come from another
 * thread, so the callback only stores into atomics that the test polls.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "fake_sysfs.h"
#include "temp_device_map.h"
#include "zor/platform/deadline.h"
#include "zor/platform/device_map.h"

namespace zor::test {
namespace {

std::atomic<int> calls{0};
// It is -1 until the first call, so a test can tell "not told yet" apart from "absent".
std::atomic<int> lastPresence{-1};

void record(uint8_t present) {
  lastPresence = present;
  ++calls;
}

bool waitForPresence(int expected) {
  auto deadline = platform::Deadline::afterMs(10000);
  // Polls every 2 ms for up to 10 s; the check after the loop still accepts a value that arrives
  // just as the deadline passes.
  while (lastPresence != expected && !deadline.expired()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return lastPresence == expected;
}

TEST(UsbNotify, TheCallbackFollowsTheTracerPortInTheDeviceMap) {
  TempDeviceMap map;
  ASSERT_EQ(platform::addDevice({"\\Device\\psdfvyr0", "COM7", "/dev/null"}), 0);
  UsbHostTest module;
  calls = 0;
  EXPECT_EQ(module.startNotify(0, &record), 0u);
  EXPECT_EQ(calls, 1);  // at once, before the start returns
  EXPECT_EQ(lastPresence, 0);

  // The name is in upper case, and it is still expected to count as the tracer port.
  ASSERT_EQ(platform::addDevice({"\\DEVICE\\PSDFTRACEZ", "COM8", "/dev/null"}), 0);
  EXPECT_TRUE(waitForPresence(1));
  ASSERT_EQ(platform::removeDevice("COM8"), 0);
  EXPECT_TRUE(waitForPresence(0));
  // A tracer port whose name only begins like it is someone else's.
  ASSERT_EQ(platform::addDevice({"\\Device\\psdftracez2", "COM9", "/dev/null"}), 0);
  ASSERT_EQ(platform::addDevice({"\\Device\\psdftracez", "COM8", "/dev/null"}), 0);
  EXPECT_TRUE(waitForPresence(1));
  ASSERT_EQ(platform::removeDevice("COM8"), 0);
  // Presence falls to 0 here although COM9 still carries the longer name, so only the exact name
  // is expected to count.
  EXPECT_TRUE(waitForPresence(0));

  EXPECT_EQ(module.stopNotify(0), 0u);
  const int afterStop = calls;
  ASSERT_EQ(platform::addDevice({"\\Device\\psdftracez", "COM8", "/dev/null"}), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(calls, afterStop);
  EXPECT_EQ(module.stopNotify(0), 0u);  // stopping twice is harmless

  // Started again, it sees the port at once.
  EXPECT_EQ(module.startNotify(0, &record), 0u);
  EXPECT_EQ(lastPresence, 1);
  EXPECT_EQ(module.startNotify(0, &record), 0u);  // a restart replaces the thread
  EXPECT_EQ(module.stopNotify(0), 0u);
  EXPECT_EQ(module.toDrive(0, nullptr, nullptr), 1u);
}

}  // namespace
}  // namespace zor::test
