#pragma once
// A serial device as the system's device manager describes it: its
// properties as KEY=VALUE lines (the form `udevadm info --query=property`
// prints), and the few facts the naming rules read from them.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zor::devmap {

using DeviceProperties = std::map<std::string, std::string>;

// KEY=VALUE lines; lines without '=' and blank lines are passed over, a
// key given twice keeps its last value.
DeviceProperties parseProperties(std::string_view text);
std::string formatProperties(const DeviceProperties& properties);

struct DeviceDescription {
  std::string devicePath;  // DEVNAME, e.g. "/dev/ttyACM0"
  std::string sysPath;     // DEVPATH: which device this is while it stays plugged
  // The physical port: ID_PATH (controller, hub ports, configuration and
  // interface, e.g. "pci-0000:00:14.0-usb-0:1.2:1.0"); DEVPATH without one.
  std::string portPath;
  std::string vendorId;      // four lower-case hex digits; empty when not a USB device
  std::string productId;     // four lower-case hex digits
  int interfaceNumber = -1;  // USB interface, -1 when unknown

  bool isUsb() const { return !vendorId.empty() && !productId.empty(); }
  // "1234:5678:02" (the interface left out when unknown); empty when not USB.
  std::string usbIds() const;
  // The interface as udev shows it ("02"), "*" when unknown.
  std::string interfaceText() const;
};

// The description of a device, or nothing when the properties name no device
// node (DEVNAME).
std::optional<DeviceDescription> describeDevice(const DeviceProperties& properties);

}  // namespace zor::devmap
