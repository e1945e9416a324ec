// The device descriptions and both sources: recorded devices in a folder,
// and the real libudev of the machine running the tests.
#include <gtest/gtest.h>

#include "device_description.h"
#include "recorded_source.h"
#include "temp_dir.h"
#include "udev_source.h"

namespace zor::devmap {
namespace {

// What `udevadm info --query=property --name=/dev/ttyACM0` printed for a
// phone's modem interface on a bench hub (trimmed).
constexpr const char* kRecordedPhone =
    "DEVPATH=/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.2/1-1.2:1.0/tty/ttyACM0\n"
    "DEVNAME=/dev/ttyACM0\n"
    "MAJOR=166\n"
    "SUBSYSTEM=tty\n"
    "ID_BUS=usb\n"
    "ID_VENDOR_ID=1A2B\n"
    "ID_MODEL_ID=00cd\n"
    "ID_USB_INTERFACE_NUM=0a\n"
    "ID_PATH=pci-0000:00:14.0-usb-0:1.2:1.0\n"
    "not a property line\n";

TEST(DeviceDescription, ReadsRecordedPropertiesAndFallsBackWhereUdevSaysLess) {
  auto phone = describeDevice(parseProperties(kRecordedPhone));
  ASSERT_TRUE(phone.has_value());
  EXPECT_EQ(phone->devicePath, "/dev/ttyACM0");
  EXPECT_EQ(phone->portPath, "pci-0000:00:14.0-usb-0:1.2:1.0");
  EXPECT_EQ(phone->usbIds(), "1a2b:00cd:0a");
  EXPECT_EQ(phone->interfaceNumber, 10);
  EXPECT_EQ(parseProperties(formatProperties(parseProperties(kRecordedPhone))),
            parseProperties(kRecordedPhone));

  // A built-in port without udev's database: its sysfs path is its port.
  auto builtIn =
      describeDevice({{"DEVNAME", "/dev/ttyS0"}, {"DEVPATH", "/devices/pnp0/tty/ttyS0"}});
  ASSERT_TRUE(builtIn.has_value());
  EXPECT_EQ(builtIn->portPath, "/devices/pnp0/tty/ttyS0");
  EXPECT_FALSE(builtIn->isUsb());
  EXPECT_EQ(builtIn->usbIds(), "");

  // Malformed ids are no ids; no device node is no device.
  auto odd = describeDevice({{"DEVNAME", "/dev/ttyUSB0"},
                             {"ID_VENDOR_ID", "12345"},
                             {"ID_MODEL_ID", "zz00"},
                             {"ID_USB_INTERFACE_NUM", "100"}});
  ASSERT_TRUE(odd.has_value());
  EXPECT_FALSE(odd->isUsb());
  EXPECT_EQ(odd->interfaceNumber, -1);
  EXPECT_FALSE(describeDevice({{"DEVPATH", "/devices/x"}}).has_value());
}

TEST(RecordedSource, ListsDeviceFilesInNameOrderAndSeesPlugsAndUnplugs) {
  test::TempDir folder;
  RecordedSource source(folder.path());
  EXPECT_TRUE(source.enumerate().empty());
  EXPECT_FALSE(source.waitForChange(30));  // nothing there, nothing happens

  ASSERT_EQ(writeRecordedDevice(folder.path(), "b", {{"DEVNAME", "/dev/b"}}), 0);
  ASSERT_EQ(writeRecordedDevice(folder.path(), "a", {{"DEVNAME", "/dev/a"}}), 0);
  test::writeFile(folder.file(".a.XXXXXX"), "DEVNAME=/dev/half-written\n");
  EXPECT_TRUE(source.waitForChange(5000));
  auto devices = source.enumerate();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].at("DEVNAME"), "/dev/a");
  EXPECT_EQ(devices[1].at("DEVNAME"), "/dev/b");

  ASSERT_EQ(removeRecordedDevice(folder.path(), "a"), 0);
  EXPECT_TRUE(source.waitForChange(5000));
  ASSERT_EQ(source.enumerate().size(), 1u);
  // A folder that is gone lists nothing.
  RecordedSource missing(folder.path() / "none");
  EXPECT_TRUE(missing.enumerate().empty());
}

// The machine's own udev: enumerating the tty subsystem works without udevd
// and without USB devices. What it finds depends on the machine; what it
// must leave out does not.
TEST(UdevSource, EnumeratesTheMachinesSerialPortsWithoutTheVirtualTerminals) {
  std::string error, warning;
  auto source = openUdevSource(error, warning);
  ASSERT_NE(source, nullptr) << error;
  for (const auto& properties : source->enumerate()) {
    auto device = describeDevice(properties);
    ASSERT_TRUE(device.has_value());
    EXPECT_TRUE(device->devicePath.starts_with("/dev/")) << device->devicePath;
    EXPECT_FALSE(device->sysPath.starts_with("/devices/virtual/")) << device->sysPath;
    EXPECT_NE(device->devicePath, "/dev/tty0");
    EXPECT_NE(device->devicePath, "/dev/ptmx");
    if (device->devicePath.starts_with("/dev/ttyS")) {
      // Only UART slots with a chip behind them.
      EXPECT_NE(test::readFile("/sys" + device->sysPath + "/type"), "0\n");
    }
  }
  // With or without events, a wait ends in time.
  source->waitForChange(10);
}

}  // namespace
}  // namespace zor::devmap
