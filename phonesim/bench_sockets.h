#pragma once
// A simulated bench of USB sockets: instead of listing its ports in the
// serial device map itself, a phone can have each port described the way
// udev describes a USB serial device (a properties file in a folder that
// `zor-devmap --devices` follows), so the station's own naming rules give
// the port its COM number, as on a real station.
//
// Phone n (1-based) has its serial boot line on a USB serial adapter at
// socket 1.n of the bench hub and its own USB at socket 2.n.
#include <filesystem>
#include <string>

#include "zor/platform/virtual_serial.h"

namespace zor::sim {

inline constexpr const char* kBenchPathPrefix = "platform-phonesim-usb-0:";
// USB ids (vendor:product) of the simulated hardware.
inline constexpr const char* kSerialAdapterIds = "1a2b:0001";
inline constexpr const char* kPhoneBootRomIds = "1a2b:00cc";
inline constexpr const char* kPhoneLoaderIds = "1a2b:00cd";

// The ID_PATH of interface 0 at socket `hub`.`socket`.
std::string benchPortPath(int hub, int socket);

// Announces a port as interface 0 of the USB device `ids` at `portPath` by
// a file in `folder`, removed again at unplug.
platform::PortAnnouncer describeInFolder(std::filesystem::path folder, std::string portPath,
                                         std::string ids);

}  // namespace zor::sim
