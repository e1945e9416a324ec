/*
 * Builds bench port paths and announcers that describe a phone's port as a USB serial device. On
 * plug, the announcer writes a properties file into `folder`, named after the pseudo-terminal. On
 * unplug, it deletes that file.
 */
#include "bench_sockets.h"

#include "recorded_source.h"

namespace zor::sim {

std::string benchPortPath(int hub, int socket) {
  // Socket 2 on hub 1 gives kBenchPathPrefix + "1.2:1.0".
  return kBenchPathPrefix + std::to_string(hub) + "." + std::to_string(socket) + ":1.0";
}

platform::PortAnnouncer describeInFolder(std::filesystem::path folder, std::string portPath,
                                         std::string ids) {
  // "/dev/pts/7" -> "pts7": the file's name and the device's kernel name.
  auto kernelName = [](const std::string& devicePath) {
    return "pts" + devicePath.substr(devicePath.find_last_of('/') + 1);
  };
  platform::PortAnnouncer announcer;
  // The lambdas capture `folder`, `portPath` and `ids` by value, so they outlive this call. `ids`
  // must be "vvvv:pppp": characters 0-3 become the vendor id and 5-8 the product id, so
  // "1a2b:0001" yields "1a2b" and "0001".
  announcer.plugged = [=](const std::string& devicePath) {
    const std::string name = kernelName(devicePath);
    return devmap::writeRecordedDevice(
        folder, name,
        {{"DEVNAME", devicePath},
         {"DEVPATH", "/devices/platform/phonesim/" + portPath + "/tty/" + name},
         {"SUBSYSTEM", "tty"},
         {"ID_BUS", "usb"},
         {"ID_PATH", portPath},
         {"ID_VENDOR_ID", ids.substr(0, 4)},
         {"ID_MODEL_ID", ids.substr(5, 4)},
         {"ID_USB_INTERFACE_NUM", "00"}});
  };
  announcer.unplugged = [=](const std::string& devicePath) {
    devmap::removeRecordedDevice(folder, kernelName(devicePath));
  };
  return announcer;
}

}  // namespace zor::sim
