// zorcli ports: the serial device map, one device a line, tab-separated:
// device name, port name, device path, and "phone" for a phone's USB port.
#include <iostream>

#include "board/port_scan.h"
#include "commands.h"
#include "zor/platform/device_map.h"

namespace zor::cli {

void addPortsCommand(CLI::App& app, int& exitCode) {
  CLI::App* ports = app.add_subcommand("ports", "List the serial device map");
  ports->callback([&exitCode] {
    bool opened = false;
    for (const auto& device : platform::readDeviceMap(&opened)) {
      std::cout << device.deviceName << '\t' << device.portName << '\t' << device.devicePath
                << (isPhonePortDevice(device.deviceName) ? "\tphone" : "") << '\n';
    }
    if (!opened)
      std::cerr << "zorcli ports: no serial device map at " << platform::deviceMapPath() << '\n';
    exitCode = kExitOk;
  });
}

}  // namespace zor::cli
