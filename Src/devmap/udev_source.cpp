#include "udev_source.h"

#include <libudev.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace zor::devmap {

namespace {

struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
  void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
};
template <typename T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

std::string text(const char* value) {
  return value != nullptr ? value : "";
}

bool isSerialPort(udev_device* device) {
  if (udev_device_get_devnode(device) == nullptr) return false;
  if (text(udev_device_get_devpath(device)).starts_with("/devices/virtual/")) return false;
  // The 8250 driver registers slots for ports that may not be there.
  const char* type = udev_device_get_sysattr_value(device, "type");
  return type == nullptr || std::strcmp(type, "0") != 0;
}

void putIfMissing(DeviceProperties& properties, const char* key, const char* value) {
  if (value != nullptr && *value != '\0') properties.emplace(key, value);
}

DeviceProperties propertiesOf(udev_device* device) {
  DeviceProperties properties;
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_device_get_properties_list_entry(device)) {
    properties[text(udev_list_entry_get_name(entry))] = text(udev_list_entry_get_value(entry));
  }
  // Without the udev daemon's database (a fresh container, udevd not yet
  // run) the USB ids are still in sysfs, on the device's USB parents.
  if (udev_device* interface =
          udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_interface")) {
    putIfMissing(properties, "ID_USB_INTERFACE_NUM",
                 udev_device_get_sysattr_value(interface, "bInterfaceNumber"));
  }
  if (udev_device* usb =
          udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device")) {
    putIfMissing(properties, "ID_VENDOR_ID", udev_device_get_sysattr_value(usb, "idVendor"));
    putIfMissing(properties, "ID_MODEL_ID", udev_device_get_sysattr_value(usb, "idProduct"));
  }
  putIfMissing(properties, "DEVNAME", udev_device_get_devnode(device));
  putIfMissing(properties, "DEVPATH", udev_device_get_devpath(device));
  return properties;
}

class UdevSource : public DeviceSource {
 public:
  UdevSource(UdevPtr<udev> context, UdevPtr<udev_monitor> monitor)
      : udev_(std::move(context)), monitor_(std::move(monitor)) {}

  std::vector<DeviceProperties> enumerate() override {
    std::vector<DeviceProperties> devices;
    UdevPtr<udev_enumerate> scan(udev_enumerate_new(udev_.get()));
    if (!scan || udev_enumerate_add_match_subsystem(scan.get(), "tty") < 0 ||
        udev_enumerate_scan_devices(scan.get()) < 0) {
      return devices;
    }
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(scan.get())) {
      // Null when the device went away since the scan: it is skipped.
      UdevPtr<udev_device> device(
          udev_device_new_from_syspath(udev_.get(), udev_list_entry_get_name(entry)));
      if (device && isSerialPort(device.get())) devices.push_back(propertiesOf(device.get()));
    }
    return devices;
  }

  bool waitForChange(int timeoutMs) override {
    if (!monitor_) {
      // No events to wait for: look again every few seconds.
      std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
      auto now = std::chrono::steady_clock::now();
      if (now - lastLook_ < std::chrono::seconds(2)) return false;
      lastLook_ = now;
      return true;
    }
    pollfd p{udev_monitor_get_fd(monitor_.get()), POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    // Take every queued event: one new enumeration covers them all.
    while (UdevPtr<udev_device> event{udev_monitor_receive_device(monitor_.get())}) {
    }
    return true;
  }

 private:
  UdevPtr<udev> udev_;
  UdevPtr<udev_monitor> monitor_;
  std::chrono::steady_clock::time_point lastLook_;
};

}  // namespace

std::unique_ptr<DeviceSource> openUdevSource(std::string& error, std::string& warning) {
  UdevPtr<udev> context(udev_new());
  if (!context) {
    error = "cannot start libudev: " + std::string(std::strerror(errno));
    return nullptr;
  }
  // Events from the udev daemon, after its rules ran, so their properties
  // (ID_PATH) are complete. Without the daemon (a container, a rescue
  // system) nobody sends them: look again every few seconds instead.
  UdevPtr<udev_monitor> monitor;
  const bool daemonRuns = [&] {
    udev_queue* queue = udev_queue_new(context.get());
    const bool active = queue != nullptr && udev_queue_get_udev_is_active(queue) != 0;
    udev_queue_unref(queue);
    return active;
  }();
  if (!daemonRuns) {
    warning = "the udev daemon does not run here; looking for devices every few seconds";
  } else {
    monitor.reset(udev_monitor_new_from_netlink(context.get(), "udev"));
    if (!monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "tty", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor.get()) < 0) {
      warning = "no udev events here (" + std::string(std::strerror(errno)) +
                "); looking for devices every few seconds instead";
      monitor.reset();
    }
  }
  return std::make_unique<UdevSource>(std::move(context), std::move(monitor));
}

}  // namespace zor::devmap
