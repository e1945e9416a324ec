#pragma once
// The USB device tree of the PC, built from sysfs: the computer, each host
// controller, its root hubs and every hub below them, one row per port.
//
// Linux layout relied on (under the sysfs root):
// - bus/usb/devices/usb<N> links to root hub N; its parent folder is the
//   host controller. Root hubs of one controller are shown under one row.
// - A hub's ports are 1..maxchild; the device on port p of root hub usb<N>
//   is the sub-folder "<N>-p", on port p of hub "X" it is "X.p".
// - A device is a hub when bDeviceClass is 09.
// A folder or attribute that is missing, unreadable or vanishes during the
// walk passes over that controller, hub or port; the rows read so far stay.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "zor/framework/usbhosttest.h"

namespace zor::usbhost {

inline constexpr int kConnectionStatusCount = 6;
extern const char* const kConnectionStatusTexts[kConnectionStatusCount];

class UsbTree {
 public:
  // Rebuilds the tree from the sysfs tree at `root`. With `descriptors`, the
  // rows of connected devices also get their configuration descriptors and
  // strings.
  void enumerate(const std::filesystem::path& root, bool descriptors);
  void clear();

  std::vector<t_UsbTreeItem>& rows() { return rows_; }
  uint32_t connectedDevices() const { return connected_; }
  uint32_t hubs() const { return hubs_; }

  // The sysfs folder of a device instance of the last enumeration ("" for
  // 0 or an unknown one).
  std::filesystem::path devicePath(uint32_t instance) const;

  // Index of the first row with a node record whose device descriptor has
  // these ids, or -1.
  int64_t find(uint16_t vendorId, uint16_t productId) const;

 private:
  void walkHub(const std::filesystem::path& hub, const std::string& name, uint32_t level,
               const std::string& text, t_UsbPortConnectionInformation* connection);
  t_UsbPortConnectionInformation* readPort(const std::filesystem::path& device, uint32_t port,
                                           bool present);
  void addDescriptors(const std::filesystem::path& device, t_UsbNodeRecord& node);
  t_UsbTreeItem& addRow(uint32_t level, const std::string& text, uint32_t instance);
  uint32_t instanceOf(const std::filesystem::path& device);

  template <typename T>
  T* keep() {
    auto owned = std::make_shared<T>();
    T* raw = owned.get();
    storage_.push_back(std::move(owned));
    return raw;
  }

  std::vector<t_UsbTreeItem> rows_;
  std::deque<std::shared_ptr<void>> storage_;  // what the rows point to
  std::vector<std::filesystem::path> instances_;
  bool descriptors_ = false;
  uint32_t connected_ = 0;
  uint32_t hubs_ = 0;
};

}  // namespace zor::usbhost
