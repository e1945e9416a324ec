/*
 * Builds fake sysfs trees of USB controllers, root hubs, hubs and devices, and checks what the
 * UsbHostTest module makes of them. It covers the flat row list that enumerate returns with each
 * row's level, the device and hub counts, search by vendor and product id, stopping a device by
 * row number, the optional descriptor details, and trees that are broken or changing while they
 * are walked. Most tests build the whole FakeSysfs tree before they create the module.
 * enumerateRows and texts turn the module's row array into indented strings so a whole tree can be
 * compared at once. One test binds a resolver that answers the loader's trace-log functions, and
 * the last one points the module at the machine's real /sys.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fake_sysfs.h"
#include "zor/framework/modloader_api.h"

namespace zor::test {
namespace {

namespace fs = std::filesystem;

// One enumerated row reduced to its depth and its text. The computer row is at level 0,
// controllers at 1, root hubs at 2, and each port row is one level below the hub that owns it.
struct Row {
  uint32_t level;
  std::string text;
};

// Calls enumerate once and fails the test if it does not return 0. It then copies the level and
// text of each of the rows entries into Row values. When connected is given, it receives the
// device count that enumerate reported.
std::vector<Row> enumerateRows(UsbHostTest& module, uint32_t* connected = nullptr) {
  t_UsbTreeItem* tree = nullptr;
  uint32_t rows = 0;
  uint32_t devices = 0;
  EXPECT_EQ(module.enumerate(&devices, &tree, &rows), 0u);
  if (connected != nullptr) *connected = devices;
  std::vector<Row> out;
  for (uint32_t i = 0; i < rows; ++i) out.push_back({tree[i].v_Level, tree[i].a_Text});
  return out;
}

// Prefixes each text with one space per level, so depth reads as indentation. For example, a
// level-3 row "[Port1] NoDeviceConnected" becomes "   [Port1] NoDeviceConnected".
std::vector<std::string> texts(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(std::string(row.level, ' ') + row.text);
  return out;
}

// Runs first in its process: a search on a tree never built enumerates.
TEST(UsbHostTree, ASearchOnAnEmptyTreeEnumeratesFirst) {
  FakeSysfs sysfs;
  // One controller with a bus-1 root hub of two ports. The device named 1-2 sits on port 2.
  auto hub = sysfs.rootHub(sysfs.controller("0000:00:1d.0"), 1, 2);
  sysfs.device(hub, "1-2", {0x22b8, 0x4902, "Phone"});
  UsbHostTest module;
  // Preset to 99 so the test can see that search really wrote the row.
  uint32_t row = 99;
  // No enumerate has run before this call, so search must build the tree itself. The phone on port
  // 2 lands at row 4: row 0 is the computer, 1 the controller, 2 the root hub, 3 port 1 and 4 port
  // 2.
  EXPECT_EQ(module.search(false, 0x22b8, 0x4902, &row), 0u);
  EXPECT_EQ(row, 4u);
}

// Three fixed rows (computer, controller, root hub) plus one row per port gives 3 + 4 = 7.
TEST(UsbHostTree, OneControllerWithFourEmptyPortsGivesSevenRows) {
  FakeSysfs sysfs;
  sysfs.rootHub(sysfs.controller("0000:00:1d.0"), 1, 4);
  UsbHostTest module;
  uint32_t connected = 99;
  auto rows = enumerateRows(module, &connected);
  EXPECT_EQ(texts(rows), (std::vector<std::string>{
                             "My Computer", " EHCI Host Controller", "  RootHub",
                             "   [Port1] NoDeviceConnected", "   [Port2] NoDeviceConnected",
                             "   [Port3] NoDeviceConnected", "   [Port4] NoDeviceConnected"}));
  EXPECT_EQ(connected, 0u);
  uint32_t hubs = 99;
  // The root hub is not counted as a hub, so a tree holding only a root hub reports 0 hubs.
  EXPECT_EQ(module.totalHubs(&hubs), 0u);
  EXPECT_EQ(hubs, 0u);

  // The status table is indexed by status: entry 0 is the empty-port text and entry 5 is the
  // not-enough-power text.
  const char* const* statuses = nullptr;
  EXPECT_EQ(module.statuses(&statuses), 0u);
  EXPECT_STREQ(statuses[0], "NoDeviceConnected");
  EXPECT_STREQ(statuses[5], "DeviceNotEnoughPower");
}

// Two controllers; the second has a USB 2 and a USB 3 root hub, hubs below
// hubs, devices with and without descriptions.
TEST(UsbHostTree, HubsBelowHubsAreWalkedDepthFirst) {
  FakeSysfs sysfs;
  auto first = sysfs.rootHub(sysfs.controller("0000:00:1d.0"), 1, 1);
  auto xhci = sysfs.controller("0000:00:14.0");
  auto usb2 = sysfs.rootHub(xhci, 2, 2, "xHCI Host Controller");
  sysfs.rootHub(xhci, 3, 1, "xHCI Host Controller");
  sysfs.device(first, "1-1", {0x046d, 0xc077, "USB Optical Mouse"});
  // The trailing 3 is this hub's port count, so three port rows follow it one level deeper.
  auto hub = sysfs.device(usb2, "2-1", {0x05e3, 0x0608, "USB2.0 Hub", 3});
  // A device with an empty product text gets no " :  " suffix on its row.
  sysfs.device(hub, "2-1.2", {0x22b8, 0x4902, ""});
  auto inner = sysfs.device(hub, "2-1.3", {0x05e3, 0x0608, "USB2.0 Hub", 1});
  sysfs.device(inner, "2-1.3.1", {0x22b8, 0x4903, "Phone"});
  UsbHostTest module;

  uint32_t connected = 0;
  auto rows = enumerateRows(module, &connected);
  // A hub's row shows its sysfs name (2-1, 2-1.3) instead of its product text. Ports are walked
  // depth first: a hub's own ports come before the next port of its parent. The second root hub of
  // the same controller follows after the first one is finished.
  EXPECT_EQ(texts(rows), (std::vector<std::string>{
                             "My Computer",
                             " EHCI Host Controller",
                             "  RootHub",
                             "   [Port1] DeviceConnected :  USB Optical Mouse",
                             " xHCI Host Controller",
                             "  RootHub",
                             "   [Port1] DeviceConnected :  2-1",
                             "    [Port1] NoDeviceConnected",
                             "    [Port2] DeviceConnected",
                             "    [Port3] DeviceConnected :  2-1.3",
                             "     [Port1] DeviceConnected :  Phone",
                             "   [Port2] NoDeviceConnected",
                             "  RootHub",
                             "   [Port1] NoDeviceConnected",
                         }));
  // Five devices are connected: the mouse, hub 2-1, device 2-1.2, hub 2-1.3 and the phone. Hubs
  // count as devices here.
  EXPECT_EQ(connected, 5u);
  uint32_t hubs = 0;
  module.totalHubs(&hubs);
  // Only the two external hubs count; the two root hubs of the xHCI controller and the EHCI root
  // hub do not.
  EXPECT_EQ(hubs, 2u);

  uint32_t row = 0;
  EXPECT_EQ(module.search(false, 0x22b8, 0x4903, &row), 0u);
  // The phone below the inner hub is row 10 in the list above, and the description-less device on
  // port 2 of hub 2-1 is row 8.
  EXPECT_EQ(row, 10u);
  EXPECT_EQ(module.search(false, 0x22b8, 0x4902, &row), 0u);
  EXPECT_EQ(row, 8u);
  // An id pair that is not in the tree returns 1 and leaves the row argument as it was.
  EXPECT_EQ(module.search(false, 0x1234, 0x5678, &row), 1u);
  EXPECT_EQ(row, 8u);  // untouched

  // Without refresh the search keeps to the tree it has.
  sysfs.device(usb2, "2-2", {0x1234, 0x5678, "New"});
  // The device added to usb2 port 2 is missing from the tree built earlier, so a search without
  // refresh still fails.
  EXPECT_EQ(module.search(false, 0x1234, 0x5678, &row), 1u);
  // With refresh true the tree is walked again, and the new device takes row 11, the former
  // "[Port2] NoDeviceConnected" row of the first xHCI root hub.
  EXPECT_EQ(module.search(true, 0x1234, 0x5678, &row), 0u);
  EXPECT_EQ(row, 11u);
}

TEST(UsbHostTree, StopDeviceEjectsUsbDevicesOnly) {
  FakeSysfs sysfs;
  // Three ports: row 3 will be the phone on port 1, row 4 the old device on port 2, and row 5 the
  // empty port 3.
  auto hub = sysfs.rootHub(sysfs.controller("0000:00:1d.0"), 1, 3);
  auto phone = sysfs.device(hub, "1-1", {0x22b8, 0x4902, "Phone"});
  // An empty but writable remove file; stopping the phone is expected to write "1" into it.
  writeAttribute(phone, "remove", "");
  // A device whose "remove" cannot be written is de-authorised instead.
  auto old = sysfs.device(hub, "1-2", {0x0001, 0x0002, "Old"});
  // Because "remove" is a directory here, a write to it fails, and stop must fall back to writing
  // "0" into authorized.
  fs::create_directory(old / "remove");
  writeAttribute(old, "authorized", "1");
  UsbHostTest module;
  // stop addresses rows by their number in the tree built by this walk.
  enumerateRows(module);

  EXPECT_EQ(module.stop(3), 0u);
  EXPECT_EQ(readFile((phone / "remove").string()), "1");
  EXPECT_EQ(module.stop(4), 0u);
  EXPECT_EQ(readFile((old / "authorized").string()), "0");
  // Rows 0, 1 and 2 and any row past the end are refused with 1, just like an empty port.
  EXPECT_EQ(module.stop(5), 1u);   // empty port: no device
  EXPECT_EQ(module.stop(1), 1u);   // the controller
  EXPECT_EQ(module.stop(2), 1u);   // the root hub
  EXPECT_EQ(module.stop(0), 1u);   // the computer
  EXPECT_EQ(module.stop(99), 1u);  // no such row

  // The device went away after the walk.
  fs::remove_all(phone);
  // Row 3 still stands for the phone, but its directory is gone, so the eject cannot be done and
  // stop returns 1.
  EXPECT_EQ(module.stop(3), 1u);
}

// Attributes missing or unreadable, a hub whose port count is gone, a root hub
// link that leads nowhere: the rows that can be read are shown.
TEST(UsbHostTree, MissingAndUnreadableAttributesLeaveTheReadableRows) {
  FakeSysfs sysfs;
  // An empty description makes the controller row show the controller's own name instead.
  auto hub = sysfs.rootHub(sysfs.controller("0000:00:1d.0"), 1, 4, "");
  auto bare = hub / "1-1";
  fs::create_directories(bare);  // no attributes at all
  // A hub that loses its maxchild file has no readable port count. Its port row is left out of the
  // list below, yet it is still counted among the connected devices.
  auto vanished = sysfs.device(hub, "1-2", {0x05e3, 0x0608, "Hub", 2});
  fs::remove(vanished / "maxchild");
  auto odd = sysfs.device(hub, "1-3", {0, 0, ""});
  fs::create_directory(odd / "product");  // unreadable as a file
  // A vendor id that is not hexadecimal, together with a product entry that is a directory, still
  // yields a plain DeviceConnected row.
  writeAttribute(odd, "idVendor", "zz");
  // A bus entry whose symlink target does not exist and a bus entry that is only an empty
  // directory both add no rows.
  fs::create_directory_symlink(sysfs.root() / "devices/nowhere/usb7",
                               sysfs.root() / "bus/usb/devices/usb7");
  fs::create_directories(sysfs.root() / "bus/usb/devices/usbx");
  UsbHostTest module;
  module.setConfigDescFlag(1);  // a device with no descriptors file is no problem

  uint32_t connected = 0;
  auto rows = enumerateRows(module, &connected);
  module.setConfigDescFlag(0);
  EXPECT_EQ(texts(rows), (std::vector<std::string>{
                             "My Computer",
                             " 0000:00:1d.0",  // no description: the controller's name
                             "  RootHub",
                             "   [Port1] DeviceConnected",
                             "   [Port3] DeviceConnected",
                             "   [Port4] NoDeviceConnected",
                         }));
  // Three devices are connected: the bare one, the hub whose row is missing and the odd one.
  EXPECT_EQ(connected, 3u);
}

TEST(UsbHostTree, TheConfigurationDescriptorFlagAddsDescriptorsAndStrings) {
  FakeSysfs sysfs;
  auto hub = sysfs.rootHub(sysfs.controller("0000:00:1d.0"), 1, 1);
  auto phone = sysfs.device(hub, "1-1", {0x22b8, 0x4902, "Phone"});
  writeAttribute(phone, "manufacturer", "Maker");
  // The descriptors file holds 18 leading bytes, all 0x01, followed by 9 more bytes. With the flag
  // set, those 9 bytes are expected as the configuration descriptor.
  std::string descriptors(18, '\x01');
  descriptors += std::string("\x09\x02\x20\x00\x01\x01\x00\x80\x32", 9);
  writeFile((phone / "descriptors").string(), descriptors);
  UsbHostTest module;

  t_UsbTreeItem* tree = nullptr;
  uint32_t rows = 0;
  // A null device-count pointer is accepted.
  module.enumerate(nullptr, &tree, &rows);
  ASSERT_EQ(rows, 4u);
  EXPECT_EQ(tree[3].s_Node.p_ConfigurationDescriptor, nullptr);
  EXPECT_EQ(tree[3].s_Node.p_StringDescriptors, nullptr);
  ASSERT_NE(tree[3].s_Node.p_ConnectionInformation, nullptr);
  // With the flag clear, there are no configuration or string descriptors, but the connection
  // information is still filled in. Its bcdUSB of 0x0200 is not a value the all-0x01 leading bytes
  // of the file could give.
  EXPECT_EQ(tree[3].s_Node.p_ConnectionInformation->s_DeviceDescriptor.bcdUSB, 0x0200);
  ASSERT_NE(tree[2].s_Node.p_HubInformation, nullptr);
  EXPECT_EQ(tree[2].s_Node.p_HubInformation->v_NumberOfPorts, 1u);
  // The root hub row carries the hub's sysfs name and its port count.
  EXPECT_STREQ(tree[2].s_Node.p_HubName, "usb1");

  module.setConfigDescFlag(1);
  module.enumerate(nullptr, &tree, &rows);
  module.setConfigDescFlag(0);
  ASSERT_EQ(rows, 4u);
  ASSERT_NE(tree[3].s_Node.p_ConfigurationDescriptor, nullptr);
  ASSERT_EQ(tree[3].s_Node.p_ConfigurationDescriptor->v_Length, 9u);
  // The configuration descriptor keeps all 9 bytes of the tail, so its last byte, index 8, is
  // 0x32.
  EXPECT_EQ(tree[3].s_Node.p_ConfigurationDescriptor->p_Bytes[8], 0x32);
  ASSERT_NE(tree[3].s_Node.p_StringDescriptors, nullptr);
  EXPECT_STREQ(tree[3].s_Node.p_StringDescriptors->a_Manufacturer, "Maker");
  // The manufacturer comes from its attribute file. A missing serial number gives an empty string,
  // not a null pointer.
  EXPECT_STREQ(tree[3].s_Node.p_StringDescriptors->a_SerialNumber, "");
}

TEST(UsbHostTree, ALongDescriptionIsCutToTheTextField) {
  FakeSysfs sysfs;
  // Both the controller description and the device description are 2000 characters long.
  auto hub = sysfs.rootHub(sysfs.controller("0000:00:1d.0"), 1, 1, std::string(2000, 'c'));
  sysfs.device(hub, "1-1", {1, 2, std::string(2000, 'd')});
  UsbHostTest module;
  auto rows = enumerateRows(module);
  ASSERT_EQ(rows.size(), 4u);
  // Each text is cut to one byte less than the field size, which leaves room for the terminating
  // zero.
  EXPECT_EQ(rows[1].text.size(), kUsbTreeTextBytes - 1u);
  EXPECT_EQ(rows[3].text.size(), kUsbTreeTextBytes - 1u);
}

// Devices plugged and pulled while the tree is walked again and again.
TEST(UsbHostTree, DevicesVanishingDuringTheWalkNeverBreakIt) {
  FakeSysfs sysfs;
  auto hub = sysfs.rootHub(sysfs.controller("0000:00:1d.0"), 1, 2);
  UsbHostTest module;
  std::atomic<bool> done{false};
  // The churn thread creates hub 1-1 with four phones and then removes it, over and over, until
  // the main loop is done.
  std::thread churn([&] {
    while (!done) {
      auto outer = sysfs.device(hub, "1-1", {0x05e3, 0x0608, "Hub", 4});
      for (int port = 1; port <= 4; ++port) {
        sysfs.device(outer, "1-1." + std::to_string(port), {0x22b8, 0x4902, "Phone"});
      }
      // The error_code overload keeps remove_all from throwing when entries vanish or cannot be
      // removed during the churn.
      std::error_code error;
      fs::remove_all(outer, error);
    }
  });
  size_t most = 0;
  for (int round = 0; round < 300; ++round) {
    auto rows = enumerateRows(module);
    // The bounds are 4 rows when port 1's row is missing and 9 rows for computer, controller, root
    // hub, the port-1 hub, its four phones and port 2.
    ASSERT_GE(rows.size(), 4u);  // computer, controller, root hub, port 2
    ASSERT_LE(rows.size(), 9u);
    // Port 2 never gets a device in this test, so whatever state port 1 is in, the last row is
    // always the empty port 2.
    EXPECT_EQ(rows.back().text, "[Port2] NoDeviceConnected");
    most = std::max(most, rows.size());
  }
  done = true;
  churn.join();
  EXPECT_GE(most, 4u);
}

// The search traces itself through the loader's trace log.
std::vector<std::string> traced;
// Records the trace mode with the function name. In the expected trace below, mode 0 marks entry
// and mode 1 marks exit.
int traceTime(int32_t mode, const char* name) {
  traced.push_back("time " + std::to_string(mode) + " " + name);
  return 0;
}
int traceName(const char* name) {
  traced.push_back(std::string("name ") + name);
  return 0;
}
// Each traced parameter arrives as three variadic values: a type name, an int32 size and a
// pointer. Only the first two are printed, for example "u16/2".
int traceParam(int32_t count, ...) {
  va_list args;
  va_start(args, count);
  std::string line = "param";
  for (int32_t i = 0; i < count; ++i) {
    line += std::string(" ") + va_arg(args, const char*);
    line += "/" + std::to_string(va_arg(args, int32_t));
    // The pointer is read and dropped so that the next parameter's three values line up.
    va_arg(args, const void*);
  }
  va_end(args);
  traced.push_back(line);
  return 0;
}
// Answers only the three modloader trace functions by name. Any other module or function gets
// null.
void* resolve(const char* module, const char* function) {
  if (std::strcmp(module, "modloader") != 0) return nullptr;
  if (std::strcmp(function, "DllTraceLogTime") == 0) return reinterpret_cast<void*>(&traceTime);
  if (std::strcmp(function, "DllTraceLogName") == 0) return reinterpret_cast<void*>(&traceName);
  if (std::strcmp(function, "DllTraceLogParam") == 0) return reinterpret_cast<void*>(&traceParam);
  return nullptr;
}

TEST(UsbHostTree, SearchTracesEntryParametersAndExit) {
  FakeSysfs sysfs;
  sysfs.rootHub(sysfs.controller("0000:00:1d.0"), 1, 1);
  UsbHostTest module;
  auto init = module.library.function<ModuleInitFn>("Init");
  auto close = module.library.function<ModuleCloseFn>("Close");
  ASSERT_EQ(init(&resolve), 0);
  // Cleared after Init, so the only lines left to check are the ones the search produces.
  traced.clear();
  uint32_t row = 0;
  // With refresh true and an id pair that is not present, the search returns 1. The trace shows
  // the four parameters in order, with 8 as the size of the row pointer.
  EXPECT_EQ(module.search(true, 1, 2, &row), 1u);
  close();
  EXPECT_EQ(traced, (std::vector<std::string>{
                        "time 0 dvl0_17SearchDevice", "name dvl0_17SearchDevice",
                        "param bool/1 u16/2 u16/2 u32*/8", "time 1 dvl0_17SearchDevice"}));
}

// Whatever this machine has under /sys is listed without error.
TEST(UsbHostTree, TheMachinesOwnSysfsIsListed) {
  // For this scope ZOR_SYSFS names /sys, so the module walks the machine's own devices.
  ScopedEnv system("ZOR_SYSFS", "/sys");
  UsbHostTest module;
  auto rows = enumerateRows(module);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].text, "My Computer");
  for (const auto& line : texts(rows)) std::printf("%s\n", line.c_str());
  testing::internal::CaptureStdout();
  EXPECT_EQ(module.enumDevices(), 0u);
  const std::string listed = testing::internal::GetCapturedStdout();
  // Everything enumDevices prints must start with "Result:["; rfind from position 0 tests for
  // exactly that prefix.
  EXPECT_EQ(listed.rfind("Result:[", 0), 0u);
  std::printf("%zu devices listed\n",
              static_cast<size_t>(std::count(listed.begin(), listed.end(), '\n')));
}

}  // namespace
}  // namespace zor::test
