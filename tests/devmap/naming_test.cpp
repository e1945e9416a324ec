/*
 * Checks how devmap names serial devices: it builds device descriptions for USB sockets and a
 * built-in port, passes them with a station configuration to nameDevices or learnText, and
 * compares the resulting rows, COM numbers and warnings. usb() derives the sysfs and port paths
 * from a hub socket and an interface, so the port paths in the configuration can match them.
 * station() supplies base 40, phone rules keyed by vendor, product and interface, and fixed
 * numbers per port path. The third test feeds the numbers from one call into the next, so numbers
 * handed out earlier stay in place across calls.
 */
#include "naming.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zor::devmap {
namespace {

using platform::SerialDevice;

// A USB device at socket `socket` of the bench hub, interface `interface`.
DeviceDescription usb(const std::string& node, const std::string& socket, const char* ids,
                      int interface = 0) {
  DeviceDescription d;
  d.devicePath = "/dev/" + node;
  d.sysPath = "/devices/pci0000:00/usb1/" + socket + "/tty/" + node;
  // With socket "1.2" and interface 0 this gives "pci-0000:00:14.0-usb-0:1.2:1.0", which is the
  // port path that station() maps to COM3.
  d.portPath = "pci-0000:00:14.0-usb-0:" + socket + ":1." + std::to_string(interface);
  // `ids` must read "vvvv:pppp": the first four characters become the vendor and characters 5 to 8
  // the product. For example, "1a2b:00cd" gives vendor "1a2b" and product "00cd".
  d.vendorId = std::string(ids, 4);
  d.productId = std::string(ids + 5, 4);
  d.interfaceNumber = interface;
  return d;
}

DeviceDescription builtIn(const std::string& node) {
  DeviceDescription d;
  d.devicePath = "/dev/" + node;
  d.sysPath = "/devices/pnp0/00:01/tty/" + node;
  d.portPath = "acpi-PNP0501:00";
  return d;
}

DevmapConfig station() {
  DevmapConfig config;
  config.base = 40;
  // The rule with interface -1 matches any interface of product 00ce, as the interface-7 case in
  // the roles test expects. The other three rules match only their own interface of 00cd.
  config.phones = {{"1a2b", "00cd", 0, PortRole::kModem},
                   {"1a2b", "00cd", 2, PortRole::kTest},
                   {"1a2b", "00cd", 3, PortRole::kTracer},
                   {"1a2b", "00ce", -1, PortRole::kModem}};
  // Interfaces 2 and 3 of socket 1.2 are fixed at 21 and 22, which is where the numbers in the
  // test and tracer device names psdfvyr21 and psdftrce22 come from.
  config.ports = {{"pci-0000:00:14.0-usb-0:1.1:1.0", 5},
                  {"pci-0000:00:14.0-usb-0:1.2:1.0", 3},
                  {"pci-0000:00:14.0-usb-0:1.2:1.2", 21},
                  {"pci-0000:00:14.0-usb-0:1.2:1.3", 22},
                  {"acpi-PNP0501:00", 1}};
  return config;
}

TEST(Naming, ConfiguredPortsKeepTheirNumbersWhateverTheOrder) {
  const std::vector<DeviceDescription> plugged{
      usb("ttyACM0", "1.2", "1a2b:00cd"), usb("ttyACM1", "1.1", "1a2b:00cd"), builtIn("ttyS0")};
  auto naming = nameDevices(station(), plugged);
  // Each row holds the device name, the COM name, the node, the port path and the ids with a
  // two-digit interface. The built-in port has no USB ids, so its last field is empty and its
  // device name is Serial1.
  const std::vector<SerialDevice> expected{
      {"\\Device\\VQ_COM3", "COM3", "/dev/ttyACM0", "pci-0000:00:14.0-usb-0:1.2:1.0",
       "1a2b:00cd:00"},
      {"\\Device\\VQ_COM5", "COM5", "/dev/ttyACM1", "pci-0000:00:14.0-usb-0:1.1:1.0",
       "1a2b:00cd:00"},
      {"\\Device\\Serial1", "COM1", "/dev/ttyS0", "acpi-PNP0501:00", ""}};
  EXPECT_EQ(naming.devices, expected);
  EXPECT_TRUE(naming.warnings.empty());

  // Enumerated the other way round (replugged in another order, other
  // nodes): each socket keeps its number.
  auto reversed = nameDevices(station(), {builtIn("ttyS0"), usb("ttyACM0", "1.1", "1a2b:00cd"),
                                          usb("ttyACM1", "1.2", "1a2b:00cd")});
  // Rows keep the order of the input. Index 1 is now ttyACM0 at socket 1.1, so it gets COM5 even
  // though it is a different node than before.
  ASSERT_EQ(reversed.devices.size(), 3u);
  EXPECT_EQ(reversed.devices[1].portName, "COM5");
  EXPECT_EQ(reversed.devices[1].devicePath, "/dev/ttyACM0");
  EXPECT_EQ(reversed.devices[2].portName, "COM3");
}

TEST(Naming, PhoneInterfacesAreNamedByTheirRoles) {
  struct Case {
    DeviceDescription device;
    const char* deviceName;
  };
  // Each case is named alone, so the first free number is base + 1 = 41. ttyACM3 has port path
  // "…1.1:1.7", which no port entry names, so it gets VQ_COM41. ttyACM4 on "…1.1:1.1" gets
  // Serial41. ttyUSB0 on the configured "…1.1:1.0" takes COM5 but is named Serial5 because no
  // phone rule matches it.
  const Case cases[] = {
      {usb("ttyACM0", "1.2", "1a2b:00cd", 0), "\\Device\\VQ_COM3"},
      {usb("ttyACM1", "1.2", "1a2b:00cd", 2), "\\Device\\psdfvyr21"},
      {usb("ttyACM2", "1.2", "1a2b:00cd", 3), "\\Device\\psdftrce22"},
      // Any interface of a product whose rule says '*'.
      {usb("ttyACM3", "1.1", "1a2b:00ce", 7), "\\Device\\VQ_COM41"},
      // The phone's product on an interface no rule names, and a plain
      // USB serial adapter.
      {usb("ttyACM4", "1.1", "1a2b:00cd", 1), "\\Device\\Serial41"},
      {usb("ttyUSB0", "1.1", "0403:6001", 0), "\\Device\\Serial5"},
  };
  for (const auto& c : cases) {
    auto naming = nameDevices(station(), {c.device});
    ASSERT_EQ(naming.devices.size(), 1u);
    EXPECT_EQ(naming.devices[0].deviceName, c.deviceName) << c.device.usbIds();
  }
}

TEST(Naming, UnconfiguredDevicesTakeFreeNumbersAboveTheBaseAndKeepThem) {
  DevmapConfig config = station();
  // With base 2, numbers 3, 5, 21, 22 and 1 stay reserved for their port paths. So a gets 4, the
  // first free number above the base, and b skips 5 and gets 6.
  config.base = 2;
  // COM3 and COM5 belong to their sockets even while those are empty.
  const auto a = usb("ttyUSB0", "2.1", "0403:6001");
  const auto b = usb("ttyUSB1", "2.2", "0403:6001");
  auto first = nameDevices(config, {a, b});
  ASSERT_EQ(first.devices.size(), 2u);
  EXPECT_EQ(first.devices[0].portName, "COM4");
  EXPECT_EQ(first.devices[1].portName, "COM6");
  ASSERT_EQ(first.warnings.size(), 2u);
  EXPECT_NE(first.warnings[0].find("/dev/ttyUSB0 (USB 0403:6001:00) is COM4 for now"),
            std::string::npos);
  EXPECT_NE(first.warnings[0].find("port pci-0000:00:14.0-usb-0:2.1:1.0 COM4"), std::string::npos);

  // A new device enumerated before them does not take their numbers, and
  // only the new one is warned about.
  const auto c = usb("ttyUSB2", "1.9", "0403:6001");
  // Passing first.numbers keeps 4 and 6 with a and b even though c comes first in the list. c
  // takes 7, the lowest number that is neither reserved nor held.
  auto second = nameDevices(config, {c, a, b}, first.numbers);
  ASSERT_EQ(second.devices.size(), 3u);
  EXPECT_EQ(second.devices[0].portName, "COM7");
  EXPECT_EQ(second.devices[1].portName, "COM4");
  EXPECT_EQ(second.devices[2].portName, "COM6");
  ASSERT_EQ(second.warnings.size(), 1u);
  EXPECT_NE(second.warnings[0].find("ttyUSB2"), std::string::npos);

  // Once a leaves, its number is free again.
  auto third = nameDevices(config, {c, b}, second.numbers);
  // third drops a, so its COM4 is no longer in third.numbers. The newcomer ttyUSB3 therefore gets
  // 4, the lowest free number.
  auto fourth = nameDevices(config, {c, b, usb("ttyUSB3", "2.9", "0403:6001")}, third.numbers);
  EXPECT_EQ(fourth.devices[2].portName, "COM4");
}

TEST(Naming, NumbersRunOutAndSharedPortsAreReported) {
  DevmapConfig config;
  // Base 254 leaves only 255 above the base. ttyUSB0 takes the configured 3. ttyUSB1 at the same
  // path is warned about and gets 255. ttyUSB2 finds no number left and is left out of devices.
  config.base = 254;
  config.ports = {{"pci-0000:00:14.0-usb-0:1.1:1.0", 3}};
  // Two devices at one configured path: the first has the number.
  auto naming =
      nameDevices(config, {usb("ttyUSB0", "1.1", "0403:6001"), usb("ttyUSB1", "1.1", "0403:6001"),
                           usb("ttyUSB2", "1.5", "0403:6001")});
  ASSERT_EQ(naming.devices.size(), 2u);
  EXPECT_EQ(naming.devices[0].portName, "COM3");
  EXPECT_EQ(naming.devices[1].portName, "COM255");
  ASSERT_EQ(naming.warnings.size(), 2u);
  EXPECT_NE(naming.warnings[0].find("shares its configured port"), std::string::npos);
  EXPECT_NE(naming.warnings[1].find("/dev/ttyUSB2 (USB 0403:6001:00): no COM number left"),
            std::string::npos);
}

TEST(Naming, LearnPrintsPortRulesAndPhoneRulesToCopy) {
  DevmapConfig config = station();
  config.ports.clear();
  // With no port entries and base 9, the three devices get 10, 11 and 12 in input order. The
  // adapter that no phone rule matches also gets a commented-out phone line to copy, and the
  // built-in port gets none because it has no USB ids.
  config.base = 9;
  auto text = learnText(config, {usb("ttyACM0", "1.4", "1a2b:00cd", 0),
                                 usb("ttyUSB0", "1.5", "0403:6001", 0), builtIn("ttyS0")});
  EXPECT_EQ(text,
            "# /dev/ttyACM0 (USB 1a2b:00cd:00)\n"
            "port pci-0000:00:14.0-usb-0:1.4:1.0 COM10\n"
            "# /dev/ttyUSB0 (USB 0403:6001:00)\n"
            "# if this is a phone's port: phone 0403:6001 00 modem\n"
            "port pci-0000:00:14.0-usb-0:1.5:1.0 COM11\n"
            "# /dev/ttyS0\n"
            "port acpi-PNP0501:00 COM12\n");
}

}  // namespace
}  // namespace zor::devmap
