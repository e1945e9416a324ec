#include "worker/port_byte.h"

#include <strings.h>

#include <cstdlib>

namespace zor {

uint8_t portByteOf(const std::string& portName) {
  // Names without a number ("(V)COM3" never opens) keep the number 0.
  int number = 0;
  if (portName.size() > 3 && strncasecmp(portName.c_str(), "COM", 3) == 0) {
    number = std::atoi(portName.c_str() + 3);
  }
  return static_cast<uint8_t>(kPortByteBase + number);
}

std::string portNameOf(uint8_t portByte) {
  return "COM" + std::to_string(static_cast<int>(portByte) - kPortByteBase);
}

}  // namespace zor
