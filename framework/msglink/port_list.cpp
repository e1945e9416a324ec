// The ports a station can open: serial ports from the serial device map, and
// one "USB" entry when the machine has a USB host controller.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "bindings.h"
#include "zor/platform/device_map.h"
#include "zor/platform/system.h"

namespace zor::msglink {
namespace {

// The phone's own USB serial devices belong to the USB link driver.
constexpr const char* kPhoneDevicePrefix = "\\Device\\psdf";

bool addEntry(st_hml_ComPortEntry** entries, uint32_t& count, const char* name, uint32_t type) {
  if (count >= HML_MAX_COM_PORT_ENTRIES) return false;
  auto* entry = static_cast<st_hml_ComPortEntry*>(std::calloc(1, sizeof(st_hml_ComPortEntry)));
  if (entry == nullptr) return false;
  std::snprintf(entry->a_Name, sizeof entry->a_Name, "%s", name);
  entry->v_Type = type;
  entries[count++] = entry;
  return true;
}

// A USB host controller shows as a root hub "usb<N>" on the USB bus of sysfs
// ($ZOR_SYSFS, default /sys); buses are numbered from 1.
bool hasUsbHostController() {
  const std::string sysfs = platform::environmentValue("ZOR_SYSFS").value_or("/sys");
  std::error_code error;
  for (int bus = 1; bus <= 10; ++bus) {
    if (std::filesystem::exists(sysfs + "/bus/usb/devices/usb" + std::to_string(bus), error))
      return true;
  }
  return false;
}

}  // namespace
}  // namespace zor::msglink

using namespace zor::msglink;

ZOR_MODULE_EXPORT uint32_t HML4_5GetComPortList(st_hml_ComPortEntry** entries) {
  if (entries == nullptr) return 0;
  uint32_t count = 0;
  for (const auto& device : zor::platform::readDeviceMap()) {
    if (device.deviceName.rfind(kPhoneDevicePrefix, 0) == 0) continue;
    int number = 0;
    char tail = 0;
    if (std::sscanf(device.portName.c_str(), "COM%d%c", &number, &tail) != 1 || number < 0)
      continue;
    char name[16];
    std::snprintf(name, sizeof name, "COM%d", number);
    if (std::strlen(name) >= sizeof(st_hml_ComPortEntry::a_Name)) continue;
    if (!addEntry(entries, count, name, 0)) return count;
  }
  if (hasUsbHostController()) addEntry(entries, count, "USB", 1);
  return count;
}
