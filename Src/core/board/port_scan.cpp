/*
 * Finds the phone ports in the system's serial device map by matching each device name against the
 * phone-port prefix without regard to case.
 */
#include "board/port_scan.h"

#include <strings.h>

#include "zor/platform/device_map.h"

namespace zor {

bool isPhonePortDevice(std::string_view deviceName) {
  // The length check comes first, so strncasecmp never compares past the end of a shorter name.
  return deviceName.size() >= kPhonePortPrefix.size() &&
         strncasecmp(deviceName.data(), kPhonePortPrefix.data(), kPhonePortPrefix.size()) == 0;
}

bool samePortName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::vector<std::string> listPhonePorts(bool* opened) {
  std::vector<std::string> ports;
  for (const auto& device : platform::readDeviceMap(opened)) {
    if (isPhonePortDevice(device.deviceName)) ports.push_back(device.portName);
  }
  return ports;
}

}  // namespace zor
