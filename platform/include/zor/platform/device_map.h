#pragma once
// The serial device map: the system's table of serial devices, one device a
// line "DEVICE_NAME PORT_NAME DEVICE_PATH" in the file named by $ZOR_SERIALCOMM
// (default /run/zor/serialcomm).
//
// Contract:
// - Readers read the file afresh at every call; a missing file is an empty
//   map. Fields are separated by spaces or tabs; blank lines, lines whose first
//   non-blank character is '#', lines with fewer than three fields and lines
//   longer than kMaxDeviceMapLine are skipped. Fields after the third are
//   ignored, except the optional descriptions "path=<physical port path>" and
//   "usb=<vendor>:<product>:<interface>" that the station's device helper
//   writes there. Order is line order.
// - Writers (addDevice, removeDevice) are safe from several threads and
//   processes at once: each is a read-modify-write under an exclusive lock on
//   "<map>.lock" and replaces the map atomically (new file + rename), keeping
//   every other line as it stands; replaceDeviceMap writes the whole map.
//   They return 0 or an errno value.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zor::platform {

struct SerialDevice {
  std::string deviceName;  // e.g. "\Device\VQ_COM3"
  std::string portName;    // e.g. "COM12"
  std::string devicePath;  // e.g. "/dev/pts/7"
  // Optional: where the device sits and what it is, e.g.
  // "pci-0000:00:14.0-usb-0:1.2:1.0" and "1234:5678:00"; empty when unknown.
  std::string portPath = {};
  std::string usbIds = {};

  bool operator==(const SerialDevice&) const = default;
};

inline constexpr size_t kMaxDeviceMapLine = 4096;
inline constexpr const char* kDefaultDeviceMapPath = "/run/zor/serialcomm";

// $ZOR_SERIALCOMM when set and not empty, else kDefaultDeviceMapPath.
std::string deviceMapPath();

// The devices listed in `text`, in line order.
std::vector<SerialDevice> parseDeviceMap(std::string_view text);

// The devices of the map file. *opened (when given) tells whether the file
// could be read at all; a missing file gives an empty list and false.
std::vector<SerialDevice> readDeviceMap(bool* opened = nullptr);

// The device at `index` in line order; false past the end or when the map
// cannot be read.
bool enumerateSerialDevice(size_t index, SerialDevice& out);

// Device path of the first line whose port name equals `portName` without
// regard to case; nothing when there is none.
std::optional<std::string> lookupPort(std::string_view portName);

// Adds `device` at the end of the map, or replaces in place the line with the
// same device name (compared without regard to case). Every field must be
// non-empty and free of blanks and line breaks (else EINVAL). Creates the
// map's folder when it is missing.
int addDevice(const SerialDevice& device);

// The map text of `devices` in order, headed by the comment lines of
// `header` (each line prefixed with "# "); nothing when a device has a field
// that addDevice would refuse.
std::optional<std::string> formatDeviceMap(const std::vector<SerialDevice>& devices,
                                           std::string_view header = {});

// Replaces the whole map with `devices` in order, headed by the comment lines
// of `header` (each line is prefixed with "# "). Fields are checked as by
// addDevice; nothing is written when one is refused (EINVAL).
int replaceDeviceMap(const std::vector<SerialDevice>& devices, std::string_view header = {});

// Removes every line whose port name or device name equals `name` without
// regard to case. Removing a name that is not there is not an error.
int removeDevice(std::string_view name);

}  // namespace zor::platform
