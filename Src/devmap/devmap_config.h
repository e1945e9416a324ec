#pragma once
// The naming rules of a station's serial devices, from /etc/zor/devmap.conf.
//
// One rule a line; '#' starts a comment (to the end of the line):
//   base N                          unconfigured devices get the first free
//                                   number above N (default 2: COM3, COM4 ...)
//   phone VVVV:PPPP IFACE ROLE      a phone's USB serial interface: vendor and
//                                   product id (hex), interface number (hex as
//                                   udev shows it, or *) and its role: modem
//                                   ("\Device\VQ_COM"), test ("\Device\psdfvyr")
//                                   or tracer ("\Device\psdftrce")
//   port PATH COMn                  the device at this physical port is COMn
//                                   (PATH as `zor-devmap --learn` prints it)
// A malformed line, a port path given twice or two ports with one number are
// refused with the line's number.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zor::devmap {

enum class PortRole { kModem, kTest, kTracer };

struct PhoneInterface {
  std::string vendorId;      // four lower-case hex digits
  std::string productId;     // four lower-case hex digits
  int interfaceNumber = -1;  // -1: any interface
  PortRole role = PortRole::kModem;
};

struct ConfiguredPort {
  std::string portPath;
  int number = 0;  // the n of COMn
};

inline constexpr int kMaxComNumber = 255;

struct DevmapConfig {
  int base = 2;
  std::vector<PhoneInterface> phones;
  std::vector<ConfiguredPort> ports;
};

// The refused line: "line 7: ..."
struct ConfigError {
  std::string message;
};

std::variant<DevmapConfig, ConfigError> parseDevmapConfig(std::string_view text);

// The rule line that gives the device at `portPath` the number `number`.
std::string portRuleLine(const std::string& portPath, int number);

}  // namespace zor::devmap
