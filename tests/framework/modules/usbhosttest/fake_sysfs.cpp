/*
 * Builds a throwaway sysfs tree for the usbhosttest tests and loads the module under test.
 * FakeSysfs sets $ZOR_SYSFS for its own lifetime. controller, rootHub and device add folders and
 * attribute files to the tree, with rootHub building on device. UsbHostTest looks up each export
 * once, when it is constructed.
 */
#include "fake_sysfs.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace zor::test {

namespace fs = std::filesystem;

// Each attribute is a file named after it, holding the value followed by a newline.
void writeAttribute(const fs::path& device, const std::string& name, const std::string& value) {
  writeFile((device / name).string(), value + "\n");
}

// Members initialise in declaration order, so dir_ exists before root_ is built from it and root_
// exists before env_ exports it; both folders exist even before any device is added.
FakeSysfs::FakeSysfs() : root_(dir_.path() / "sys"), env_("ZOR_SYSFS", root_.string()) {
  fs::create_directories(root_ / "bus/usb/devices");
  fs::create_directories(root_ / "devices/pci0000:00");
}

fs::path FakeSysfs::controller(const std::string& name) {
  fs::path path = root_ / "devices/pci0000:00" / name;
  fs::create_directories(path);
  return path;
}

fs::path FakeSysfs::rootHub(const fs::path& controller, int bus, int ports,
                            const std::string& product) {
  const std::string name = "usb" + std::to_string(bus);
  fs::path hub = device(controller, name, {0x1d6b, 0x0002, product, ports});
  // device() writes devnum 5 for every device, so the root hub's value has to be overwritten after
  // that call.
  writeAttribute(hub, "devnum", "1");
  fs::create_directory_symlink(hub, root_ / "bus/usb/devices" / name);
  return hub;
}

fs::path FakeSysfs::device(const fs::path& parent, const std::string& name,
                           const FakeUsbDevice& device) {
  fs::path path = parent / name;
  fs::create_directories(path);
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04x", device.vendorId);
  writeAttribute(path, "idVendor", hex);
  std::snprintf(hex, sizeof hex, "%04x", device.productId);
  writeAttribute(path, "idProduct", hex);
  // A non-negative port count marks a hub: it gets class 09 and a maxchild file, while any other
  // device gets class 00 and no maxchild.
  writeAttribute(path, "bDeviceClass", device.ports >= 0 ? "09" : "00");
  writeAttribute(path, "version", " 2.00");
  writeAttribute(path, "devnum", "5");
  if (device.ports >= 0) writeAttribute(path, "maxchild", std::to_string(device.ports));
  if (!device.product.empty()) writeAttribute(path, "product", device.product);
  return path;
}

UsbHostTest::UsbHostTest() {
  // A load failure marks the test failed but lets it carry on, and the exports are then not looked
  // up.
  if (!library.load(ZOR_USBHOSTTEST_PATH)) {
    ADD_FAILURE() << library.lastError();
    return;
  }
  enumerate = library.function<decltype(enumerate)>("dvl0_00EnumerateHostControllers");
  totalHubs = library.function<decltype(totalHubs)>("dvl0_14GetTotalHubs");
  statuses = library.function<decltype(statuses)>("dvl0_15GetConnectionStatuses");
  setConfigDescFlag = library.function<decltype(setConfigDescFlag)>("dvl0_16SetConfigDescFlag");
  search = library.function<decltype(search)>("dvl0_17SearchDevice");
  stop = library.function<decltype(stop)>("dvl0_18StopDevice");
  enumDevices = library.function<decltype(enumDevices)>("dvl0_19EnumDevices");
  startNotify = library.function<decltype(startNotify)>("dvl3_00StartUSBNotify");
  stopNotify = library.function<decltype(stopNotify)>("dvl3_01StopUSBNotify");
  toDrive = library.function<decltype(toDrive)>("dvl3_02TrasnfetToMS");
  toPc = library.function<decltype(toPc)>("dvl3_03TrasnfetToPC");
}

}  // namespace zor::test
