#include "worker/port_byte.h"

#include <strings.h>

#include <charconv>
#include <cstdlib>

namespace zor {

uint8_t portByteOf(const std::string& portName) {
  // Names without a number ("(V)COM3" never opens) keep the number 0.
  int number = 0;
  if (portName.size() > 3 && strncasecmp(portName.c_str(), "COM", 3) == 0) {
    // Digits after "COM", as far as they go; none (or too many) give 0.
    const char* digits = portName.c_str() + 3;
    if (std::from_chars(digits, portName.c_str() + portName.size(), number).ec != std::errc{})
      number = 0;
  }
  return static_cast<uint8_t>(kPortByteBase + number);
}

std::string portNameOf(uint8_t portByte) {
  return "COM" + std::to_string(static_cast<int>(portByte) - kPortByteBase);
}

}  // namespace zor
