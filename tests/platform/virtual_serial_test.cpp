/*
 * Tests VirtualSerialPort, the phone end of a pseudo-terminal pair, with each test using its own
 * TempDeviceMap. Plugging with a device name and port name writes one device-map line, so
 * lookupPort resolves the port name to the slave node. Plugging with a PortAnnouncer calls its
 * callbacks instead. A SerialPort opened by port name acts as the tool side when reads are tested.
 */
#include "zor/platform/virtual_serial.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "temp_device_map.h"
#include "zor/platform/device_map.h"
#include "zor/platform/serial_port.h"

namespace zor::platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(VirtualSerialPort, PlugRegistersTheSlaveAndUnplugTakesItAway) {
  test::TempDeviceMap map;
  std::string node;
  {
    VirtualSerialPort phone;
    ASSERT_EQ(phone.plug("\\Device\\VQ_COM3", "COM12"), 0);
    node = phone.slavePath();
    EXPECT_TRUE(std::filesystem::exists(node));
    EXPECT_EQ(lookupPort("COM12"), node);
    auto devices = readDeviceMap();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].deviceName, "\\Device\\VQ_COM3");

    // Plugged again (a phone re-enumerating): one line, the new node.
    ASSERT_EQ(phone.plug("\\Device\\VQ_COM3", "COM12"), 0);
    EXPECT_EQ(readDeviceMap().size(), 1u);
    EXPECT_EQ(lookupPort("COM12"), phone.slavePath());
    node = phone.slavePath();

    // The move transfers the plug: the moved-from port is unplugged. Only moved's destructor
    // unplugs at the end of the block, removing both the line and the node.
    VirtualSerialPort moved(std::move(phone));
    EXPECT_FALSE(phone.isPlugged());
    EXPECT_TRUE(moved.isPlugged());
  }  // the destructor unplugs
  EXPECT_FALSE(lookupPort("COM12").has_value());
  EXPECT_FALSE(std::filesystem::exists(node));
}

TEST(VirtualSerialPort, AnAnnouncedPortIsToldAboutInsteadOfListed) {
  test::TempDeviceMap map;
  std::vector<std::string> told;
  // On plug, the first callback gets the slave path, and returning 0 accepts the port. The second
  // callback gets the same path on unplug.
  PortAnnouncer announcer{[&](const std::string& path) {
                            told.push_back("plugged " + path);
                            return 0;
                          },
                          [&](const std::string& path) { told.push_back("unplugged " + path); }};
  std::string node;
  {
    VirtualSerialPort phone;
    ASSERT_EQ(phone.plug(announcer), 0);
    node = phone.slavePath();
    VirtualSerialPort moved(std::move(phone));  // the announcer goes along
  }
  EXPECT_EQ(told, (std::vector<std::string>{"plugged " + node, "unplugged " + node}));
  // An announced port is never written to the device map, so the map file is never created.
  EXPECT_FALSE(std::filesystem::exists(map.path()));

  // A refused announcement undoes the plug.
  VirtualSerialPort refused;
  // plug passes back the callback's nonzero result and leaves the port unplugged.
  EXPECT_EQ(refused.plug(PortAnnouncer{[](const std::string&) { return EACCES; }, {}}), EACCES);
  EXPECT_FALSE(refused.isPlugged());
}

TEST(VirtualSerialPort, PhoneSideReadsReturnEarlyOrCollectUntilTheDeadline) {
  test::TempDeviceMap map;
  VirtualSerialPort phone;
  ASSERT_EQ(phone.plug("\\Device\\VQ_COM0", "COM5"), 0);
  SerialPort tool;
  ASSERT_EQ(tool.open("COM5", 115200, 8192, 8192), 0);

  std::thread sender([&] {
    tool.write("AB", 2, nullptr);
    std::this_thread::sleep_for(milliseconds(100));
    tool.write("CD", 2, nullptr);
  });
  char buffer[16];
  auto start = Clock::now();
  // readWithin returns as soon as some bytes arrive. Here that is 2 bytes out of 16, well before
  // the second write 100 ms later.
  ASSERT_EQ(phone.readWithin(buffer, sizeof buffer, 2000), 2);  // does not wait for more
  EXPECT_LT(Clock::now() - start, milliseconds(90));
  // readExactly keeps collecting until it has the full count; with Deadline::never it waits for
  // "CD".
  ASSERT_EQ(phone.readExactly(buffer + 2, 2, Deadline::never()), 2);
  sender.join();
  EXPECT_EQ(std::string(buffer, 4), "ABCD");

  start = Clock::now();
  // With nothing sent, readExactly returns 0 only after its 100 ms deadline passes. readWithin
  // with 0 ms returns at once.
  EXPECT_EQ(phone.readExactly(buffer, 4, Deadline::afterMs(100)), 0);
  EXPECT_GE(Clock::now() - start, milliseconds(95));
  EXPECT_EQ(phone.readWithin(buffer, 4, 0), 0);

  phone.unplug();
  int error = 0;
  // After unplug, both reads and writes fail with -1.
  EXPECT_EQ(phone.readWithin(buffer, 4, 10, &error), -1);
  EXPECT_EQ(phone.writeAll("x", 1, Deadline::afterMs(10), &error), -1);
}

}  // namespace
}  // namespace zor::platform
