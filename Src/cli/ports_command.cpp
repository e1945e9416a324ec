// zorcli ports: the serial device map, one device a line, tab-separated:
// device name, port name, device path, physical port path and USB ids ("-"
// where the map does not say), and "phone" for a phone's USB port.
// On standard error: other processes that hold a listed port open, and
// ports the user has no permission to open.
#include <iostream>

#include "board/port_scan.h"
#include "commands.h"
#include "zor/platform/device_map.h"
#include "zor/platform/port_users.h"

namespace zor::cli {

void addPortsCommand(CLI::App& app, int& exitCode) {
  CLI::App* ports = app.add_subcommand("ports", "List the serial device map");
  ports->callback([&exitCode] {
    bool opened = false;
    for (const auto& device : platform::readDeviceMap(&opened)) {
      auto orDash = [](const std::string& text) { return text.empty() ? "-" : text; };
      std::cout << device.deviceName << '\t' << device.portName << '\t' << device.devicePath << '\t'
                << orDash(device.portPath) << '\t' << orDash(device.usbIds)
                << (isPhonePortDevice(device.deviceName) ? "\tphone" : "") << '\n';
      // A process that opened the port before us reads the phone's answers
      // and the download stalls without a word; a port the user may not
      // open stays "disabled". Both are said here.
      const std::string where =
          "zorcli ports: " + device.portName + " (" + device.devicePath + "): ";
      for (const auto& user : platform::processesUsing(device.devicePath)) {
        std::cerr << where << "in use by " << user.command << " (pid " << user.pid << ")\n";
      }
      if (auto advice = platform::permissionAdvice(device.devicePath); !advice.empty()) {
        std::cerr << where << advice << '\n';
      }
    }
    if (!opened)
      std::cerr << "zorcli ports: no serial device map at " << platform::deviceMapPath() << '\n';
    exitCode = kExitOk;
  });
}

}  // namespace zor::cli
