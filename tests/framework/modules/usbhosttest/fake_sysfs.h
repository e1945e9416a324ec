#pragma once
// A sysfs tree in a temporary folder, pointed at by $ZOR_SYSFS, laid out as
// the kernel lays out USB controllers, root hubs, hubs and devices; and the
// usbhosttest.so library loaded from the program directory.
#include <cstdint>
#include <filesystem>
#include <string>

#include "temp_dir.h"
#include "zor/framework/usbhosttest.h"
#include "zor/platform/dynlib.h"

namespace zor::test {

struct FakeUsbDevice {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string product;  // empty: no "product" attribute
  int ports = -1;       // a hub with this many ports when >= 0
};

class FakeSysfs {
 public:
  FakeSysfs();

  const std::filesystem::path& root() const { return root_; }

  // A host controller (a PCI function) under devices/.
  std::filesystem::path controller(const std::string& name);
  // Root hub usb<bus> of `controller` with `ports` ports, linked from
  // bus/usb/devices.
  std::filesystem::path rootHub(const std::filesystem::path& controller, int bus, int ports,
                                const std::string& product = "EHCI Host Controller");
  // The device `name` ("1-2", "1-2.3") below `parent`.
  std::filesystem::path device(const std::filesystem::path& parent, const std::string& name,
                               const FakeUsbDevice& device);

 private:
  TempDir dir_;
  std::filesystem::path root_;
  ScopedEnv env_;
};

void writeAttribute(const std::filesystem::path& device, const std::string& name,
                    const std::string& value);

// usbhosttest.so and its exports.
struct UsbHostTest {
  UsbHostTest();

  platform::DynamicLibrary library;
  decltype(&dvl0_00EnumerateHostControllers) enumerate;
  decltype(&dvl0_14GetTotalHubs) totalHubs;
  decltype(&dvl0_15GetConnectionStatuses) statuses;
  decltype(&dvl0_16SetConfigDescFlag) setConfigDescFlag;
  decltype(&dvl0_17SearchDevice) search;
  decltype(&dvl0_18StopDevice) stop;
  decltype(&dvl0_19EnumDevices) enumDevices;
  decltype(&dvl3_00StartUSBNotify) startNotify;
  decltype(&dvl3_01StopUSBNotify) stopNotify;
  decltype(&dvl3_02TrasnfetToMS) toDrive;
  decltype(&dvl3_03TrasnfetToPC) toPc;
};

}  // namespace zor::test
