#pragma once
// The system's serial devices through libudev: the tty subsystem, less the
// virtual terminals and pseudo-terminals (devices under /devices/virtual) and
// the UART slots the kernel found no chip behind (sysfs "type" 0).
#include <memory>
#include <string>

#include "device_source.h"

namespace zor::devmap {

// Nothing, with `error` set, when udev cannot be used at all. Without udev's
// events (no udev daemon, or no netlink socket, e.g. in a container) the
// source still works: waitForChange then reports a possible change every
// two seconds, so the devices are looked at again; `warning` says so.
std::unique_ptr<DeviceSource> openUdevSource(std::string& error, std::string& warning);

}  // namespace zor::devmap
