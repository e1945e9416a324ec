/*
 * Checks listPhonePorts, which reads the device map and returns, in map order, the port name of
 * each entry whose device starts with the phone prefix. It reports through its flag whether the
 * map could be opened.
 */
#include "board/port_scan.h"

#include <gtest/gtest.h>

#include "temp_device_map.h"
#include "zor/platform/device_map.h"

namespace zor {
namespace {

TEST(PortScan, OnlyDevicesWithThePhonePrefixAreOfferedInMapOrder) {
  test::TempDeviceMap map;
  test::writeFile(map.path(),
                  "\\Device\\Serial0 COM1 /dev/ttyS0\n"
                  "\\Device\\VQ_COM7 COM21 /dev/pts/21\n"
                  "\\device\\vq_com2\tCOM22\t/dev/pts/22\n"
                  "\\Device\\VQ_CO COM23 /dev/pts/23\n"
                  "\\Device\\VQ_COM COM24 /dev/pts/24\n");
  bool opened = false;
  // The lowercase, tab-separated entry still counts, but the one cut short before the full prefix
  // does not.
  EXPECT_EQ(listPhonePorts(&opened), (std::vector<std::string>{"COM21", "COM22", "COM24"}));
  EXPECT_TRUE(opened);
}

TEST(PortScan, AMissingMapIsAnEmptyListThatCouldNotBeOpened) {
  test::TempDeviceMap map;
  bool opened = true;
  // With no map written, the list is empty and the flag is set to false.
  EXPECT_TRUE(listPhonePorts(&opened).empty());
  EXPECT_FALSE(opened);
}

}  // namespace
}  // namespace zor
