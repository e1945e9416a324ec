/*
 * Tests SerialPort against a VirtualSerialPort, the "phone", plugged as COM12 in a temporary
 * device map. It covers opening by name or path, exclusive use, passing every byte value
 * untranslated, read timeouts that end early once the line goes quiet, write time limits,
 * unplugging, the deadline-based readAvailable and writeBefore pair, and moving a port. The
 * fixture plugs the phone before opening, because open finds COM12 through the map.
 */
#include "zor/platform/serial_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "temp_device_map.h"
#include "zor/platform/device_map.h"
#include "zor/platform/virtual_serial.h"

namespace zor::platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

int64_t msSince(Clock::time_point start) {
  // Whole milliseconds since start on the steady clock, which wall-clock changes cannot move.
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

// A phone on COM12 and the tool's port opened on it.
class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(phone_.plug("\\Device\\VQ_COM3", "COM12"), 0);
    // Both buffer sizes are 8192; zero for either is refused, as the argument cases show.
    ASSERT_EQ(port_.open("COM12", 115200, 8192, 8192), 0);
  }

  void setReadTotal(uint32_t ms) {
    // Only the constant read total is set; every other field keeps the SerialTimeouts default.
    SerialTimeouts t;
    t.readTotalConstantMs = ms;
    ASSERT_EQ(port_.setTimeouts(t), 0);
  }

  std::string phoneReads(size_t count, int64_t withinMs = 1000) {
    std::string bytes(count, '\0');
    auto n = phone_.readExactly(bytes.data(), count, Deadline::afterMs(withinMs));
    // A failed read gives an empty string and a short read is cut to what arrived, so comparisons
    // show exactly the bytes the phone got.
    bytes.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return bytes;
  }

  test::TempDeviceMap map_;
  VirtualSerialPort phone_;
  SerialPort port_;
};

TEST_F(SerialPortTest, OpensByNameOrPathAndRefusesBadArguments) {
  EXPECT_EQ(port_.devicePath(), phone_.slavePath());
  port_.close();

  struct Case {
    const char* name;
    uint32_t baud, in, out;
    int error;
  };
  // An unmapped name and a missing path both give kErrorFileNotFound. An empty name, baud 12345
  // and zero buffer sizes give EINVAL, and a device that is not a terminal gives ENOTTY.
  const Case cases[] = {
      {"com12", 115200, 8192, 8192, 0},  // names compare without case
      {"COM13", 115200, 8192, 8192, kErrorFileNotFound},
      {"", 115200, 8192, 8192, EINVAL},
      {"COM12", 12345, 8192, 8192, EINVAL},
      {"COM12", 115200, 0, 8192, EINVAL},
      {"COM12", 115200, 8192, 0, EINVAL},
      {"/dev/null", 115200, 8192, 8192, ENOTTY},
      {"/dev/no-such-port", 115200, 8192, 8192, kErrorFileNotFound},
  };
  for (const auto& c : cases) {
    SerialPort port;
    EXPECT_EQ(port.open(c.name, c.baud, c.in, c.out), c.error) << c.name << " " << c.baud;
    // A failed open leaves the port closed.
    EXPECT_EQ(port.isOpen(), c.error == 0) << c.name;
  }

  SerialPort byPath;
  // Buffer sizes of 1 are accepted.
  EXPECT_EQ(byPath.open(phone_.slavePath(), 9600, 1, 1), 0);
}

TEST_F(SerialPortTest, IsExclusiveUntilClosed) {
  SerialPort second;
  // By name the second open must fail, but not as not-found, because COM12 is mapped. By path it
  // fails with EBUSY.
  int error = second.open("COM12", 115200, 8192, 8192);
  EXPECT_NE(error, 0);
  EXPECT_NE(error, kErrorFileNotFound);
  EXPECT_EQ(second.open(phone_.slavePath(), 115200, 8192, 8192), EBUSY);

  EXPECT_EQ(port_.close(), 0);
  // Closing a port that is already closed still returns 0.
  EXPECT_EQ(port_.close(), 0);  // harmless twice
  EXPECT_EQ(second.open("COM12", 115200, 8192, 8192), 0);
}

TEST_F(SerialPortTest, ClosedPortRefusesEveryOperation) {
  port_.close();
  char byte = 0;
  int error = 0;
  // A closed port returns -1 with EBADF in error; write also takes a null error pointer.
  EXPECT_EQ(port_.read(&byte, 1, &error), -1);
  EXPECT_EQ(error, EBADF);
  EXPECT_EQ(port_.write(&byte, 1, nullptr), -1);
  EXPECT_EQ(port_.setTimeouts({}), EBADF);
  EXPECT_EQ(port_.purge(true, true), EBADF);
}

TEST_F(SerialPortTest, EveryByteValuePassesUntranslatedBothWays) {
  std::string all(256, '\0');
  for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);

  // All 256 values pass both ways with no translation of CR, LF or other control bytes.
  ASSERT_EQ(port_.write(all.data(), all.size(), nullptr), 256);
  EXPECT_EQ(phoneReads(256), all);

  ASSERT_EQ(phone_.writeAll(all.data(), all.size()), 256);
  std::string got(256, '\0');
  size_t have = 0;
  while (have < got.size()) {
    auto n = port_.read(got.data() + have, got.size() - have, nullptr);
    ASSERT_GT(n, 0);
    have += static_cast<size_t>(n);
  }
  EXPECT_EQ(got, all);
  // A 50 ms wait on the phone side gets nothing, so the port echoes nothing back.
  EXPECT_EQ(phoneReads(1, 50), "");  // nothing echoed back
}

TEST_F(SerialPortTest, SilentLineTimesOutAfterTheTotalConstant) {
  for (uint32_t totalMs : {2000u, 1000u}) {
    // The first round uses the 2000 ms that open sets, and the second sets 1000 ms. The lower
    // bound is 95 percent, so 1900 ms for the first round.
    if (totalMs != 2000u) setReadTotal(totalMs);  // 2000 is what open sets
    char buffer[16];
    auto start = Clock::now();
    int error = 0;
    // A silent line returns 0 bytes, not an error.
    EXPECT_EQ(port_.read(buffer, sizeof buffer, &error), 0);
    auto elapsed = msSince(start);
    EXPECT_GE(elapsed, totalMs * 95 / 100);
    EXPECT_LT(elapsed, totalMs + 500);
  }
}

TEST_F(SerialPortTest, OneByteReadReturnsAsSoonAsTheByteArrives) {
  Clock::time_point sentAt;
  std::thread phone([&] {
    std::this_thread::sleep_for(milliseconds(100));
    sentAt = Clock::now();
    phone_.writeAll("K", 1);
  });
  char byte = 0;
  EXPECT_EQ(port_.read(&byte, 1, nullptr), 1);
  auto returnedAt = Clock::now();
  phone.join();
  EXPECT_EQ(byte, 'K');
  // The read ends within 50 ms of the byte arriving, not at the 2000 ms total.
  EXPECT_LT(std::chrono::duration_cast<milliseconds>(returnedAt - sentAt).count(), 50);
}

TEST_F(SerialPortTest, PingPongPaysNoFixedDelayPerRead) {
  constexpr int kRounds = 1000;
  std::thread phone([&] {
    char byte = 0;
    for (int i = 0; i < kRounds; ++i) {
      if (phone_.readExactly(&byte, 1, Deadline::afterMs(2000)) != 1) return;
      byte = static_cast<char>(byte + 1);
      if (phone_.writeAll(&byte, 1) != 1) return;
    }
  });
  std::vector<int64_t> roundUs;
  roundUs.reserve(kRounds);
  auto start = Clock::now();
  for (int i = 0; i < kRounds; ++i) {
    auto t0 = Clock::now();
    char byte = static_cast<char>(i);
    ASSERT_EQ(port_.write(&byte, 1, nullptr), 1);
    ASSERT_EQ(port_.read(&byte, 1, nullptr), 1);
    ASSERT_EQ(byte, static_cast<char>(i + 1));
    roundUs.push_back(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count());
  }
  auto totalMs = msSince(start);
  phone.join();
  // Any wait for a quiet line after a complete read costs at least 1 ms a
  // round; the median is immune to the odd scheduling hiccup.
  std::nth_element(roundUs.begin(), roundUs.begin() + kRounds / 2, roundUs.end());
  // 1000 µs is the price of even a 1 ms quiet-line wait, so a median below it shows reads return
  // as soon as the count is complete.
  EXPECT_LT(roundUs[kRounds / 2], 1000);
  EXPECT_LT(totalMs, 5000);
}

TEST_F(SerialPortTest, PartialReadReturnsAfterTheLineGoesQuiet) {
  std::thread phone([&] {
    phone_.writeAll("ABC", 3);
    std::this_thread::sleep_for(milliseconds(300));
    phone_.writeAll("DEFGH", 5);
  });
  char buffer[64];
  auto start = Clock::now();
  ASSERT_EQ(port_.read(buffer, sizeof buffer, nullptr), 3);
  // The 3 bytes come back after a short quiet gap, well before DEFGH arrives at 300 ms.
  EXPECT_LT(msSince(start), 200);  // the quiet gap, not the 2000 ms total
  EXPECT_EQ(std::string(buffer, 3), "ABC");
  // Asking for exactly 5 ends the read as soon as the fifth byte arrives.
  ASSERT_EQ(port_.read(buffer, 5, nullptr), 5);  // a complete count returns at once
  EXPECT_EQ(std::string(buffer, 5), "DEFGH");
  phone.join();
}

TEST_F(SerialPortTest, WriteGivesUpAfterItsTotalAndCountsWhatGotOut) {
  SerialTimeouts t;
  // With the multiplier at 0, the limit is a flat 200 ms whatever the length.
  t.writeTotalMultiplierMs = 0;
  t.writeTotalConstantMs = 200;
  ASSERT_EQ(port_.setTimeouts(t), 0);
  std::vector<char> big(4 << 20, 'x');  // far more than a terminal buffers
  auto start = Clock::now();
  int64_t sent = port_.write(big.data(), big.size(), nullptr);
  auto elapsed = msSince(start);
  EXPECT_GT(sent, 0);
  // The result is the number of bytes that got out before the limit, not -1.
  EXPECT_LT(sent, static_cast<int64_t>(big.size()));
  EXPECT_GE(elapsed, 190);
  EXPECT_LT(elapsed, 1500);
}

TEST_F(SerialPortTest, UnplugMakesReadsAndWritesFail) {
  std::thread unplugger([&] {
    std::this_thread::sleep_for(milliseconds(100));
    phone_.unplug();
  });
  char buffer[8];
  int error = 0;
  auto start = Clock::now();
  // A read already blocked when the phone unplugs wakes with -1 and EIO.
  EXPECT_EQ(port_.read(buffer, sizeof buffer, &error), -1);  // a blocked read wakes up
  EXPECT_LT(msSince(start), 1000);
  unplugger.join();
  EXPECT_EQ(error, EIO);
  EXPECT_EQ(port_.read(buffer, sizeof buffer, &error), -1);  // and keeps failing
  EXPECT_EQ(port_.write("x", 1, &error), -1);

  port_.close();
  // Unplugging removed COM12 from the map, so reopening by name reports not found.
  EXPECT_FALSE(lookupPort("COM12").has_value());
  EXPECT_EQ(port_.open("COM12", 115200, 8192, 8192), kErrorFileNotFound);
}

// The reader-thread pair: what is there comes back at once, however much was
// asked for; an empty line is 0 at the deadline; a lost line is EIO.
TEST_F(SerialPortTest, ReadAvailableHandsOnWhatIsThere) {
  char buffer[64];
  int error = 0;
  // On an empty line readAvailable returns 0 at its 20 ms deadline.
  EXPECT_EQ(port_.readAvailable(buffer, sizeof buffer, Deadline::afterMs(20), &error), 0);
  ASSERT_EQ(phone_.writeAll("abc", 3), 3);
  int64_t got = 0;
  // The loop is needed because readAvailable may return fewer bytes than have been sent.
  while (got < 3) {
    const int64_t n =
        port_.readAvailable(buffer + got, sizeof buffer - got, Deadline::afterMs(2000), &error);
    ASSERT_GT(n, 0);
    got += n;
  }
  EXPECT_EQ(std::string(buffer, 3), "abc");
  ASSERT_EQ(port_.writeBefore("xyz", 3, Deadline::afterMs(2000), &error), 3);
  EXPECT_EQ(phoneReads(3), "xyz");
  phone_.unplug();
  // Once unplugged, readAvailable returns -1 with EIO rather than 0.
  EXPECT_EQ(port_.readAvailable(buffer, sizeof buffer, Deadline::afterMs(2000), &error), -1);
  EXPECT_EQ(error, EIO);
}

TEST_F(SerialPortTest, CommandSentJustBeforeCloseSurvivesTheNextOpen) {
  // Bytes written just before close still reach the phone after the port is opened again.
  ASSERT_EQ(port_.write("RESET", 5, nullptr), 5);
  ASSERT_EQ(port_.close(), 0);
  ASSERT_EQ(port_.open("COM12", 115200, 8192, 8192), 0);
  EXPECT_EQ(phoneReads(5), "RESET");
}

TEST_F(SerialPortTest, OpenDiscardsWhatArrivedWhileThePortWasClosed) {
  port_.close();
  // With the tool's port closed the phone side neither fails nor hangs.
  char byte = 0;
  // With the port closed, a read on the phone side returns 0 within 50 ms.
  EXPECT_EQ(phone_.readWithin(&byte, 1, 50), 0);
  ASSERT_EQ(phone_.writeAll("stale", 5), 5);

  ASSERT_EQ(port_.open("COM12", 115200, 8192, 8192), 0);
  setReadTotal(100);
  char buffer[8];
  // Open threw away "stale", so this read ends at the 100 ms total with 0 bytes.
  EXPECT_EQ(port_.read(buffer, sizeof buffer, nullptr), 0);
  ASSERT_EQ(phone_.writeAll("fresh", 5), 5);
  ASSERT_EQ(port_.read(buffer, 5, nullptr), 5);
  EXPECT_EQ(std::string(buffer, 5), "fresh");
}

TEST_F(SerialPortTest, MovedPortKeepsTheLine) {
  SerialPort moved(std::move(port_));
  // Moving leaves the source closed and gives the new object the same open line.
  EXPECT_FALSE(port_.isOpen());
  EXPECT_TRUE(moved.isOpen());
  EXPECT_EQ(moved.devicePath(), phone_.slavePath());
  ASSERT_EQ(moved.write("hi", 2, nullptr), 2);
  EXPECT_EQ(phoneReads(2), "hi");
}

}  // namespace
}  // namespace zor::platform
