#pragma once
// The removable drive labelled "USB_KEY" and the file copies to and from it.
//
// Linux sources (each can be pointed elsewhere, for tests):
// - the mount table: $ZOR_MOUNTS, default /proc/self/mounts;
// - the file-system labels: the links of $ZOR_DISK_LABELS, default
//   /dev/disk/by-label, each named after a label and pointing at its device;
// - whether a block device is removable: its sysfs "removable" flag (or its
//   disk's, for a partition) under $ZOR_SYSFS/class/block, or its sitting on
//   the USB bus.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zor::usbhost {

inline constexpr const char* kUsbKeyLabel = "USB_KEY";

struct DriveSearch {
  std::optional<std::filesystem::path> mountPoint;  // the last "USB_KEY" drive found
  int lastError = 0;  // the error of the last removable drive examined, 0 if it could be read
};

DriveSearch findUsbKey();

enum class CopyDirection { kToDrive, kToPc };

// Copies between `pcPath` and `drivePath`. A drive path that begins with '/'
// is taken as it stands; otherwise it is taken relative to the "USB_KEY"
// drive ('\' read as '/'). 0, 1 when the copy failed, or a system error code
// (no drive: 0 and nothing copied).
uint32_t transferFile(CopyDirection direction, const char* pcPath, const char* drivePath);

}  // namespace zor::usbhost
