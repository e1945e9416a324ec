#pragma once
// Who else has a serial device open, and why a port cannot be opened for
// lack of permission: the things a station operator needs to be told when a
// download stalls without a word or a port stays "disabled".
#include <string>
#include <vector>

namespace zor::platform {

struct PortUser {
  int pid = 0;
  std::string command;  // the process's name, e.g. "minicom"
};

// Other processes (not this one) that hold `devicePath` open, as fuser
// would list them. Processes whose descriptors cannot be read are missed.
std::vector<PortUser> processesUsing(const std::string& devicePath);

// For a device the user may not open: "permission denied: add the user to
// the group that owns /dev/ttyACM0 (dialout)"; "" when it can be opened or
// the reason is another.
std::string permissionAdvice(const std::string& devicePath);

}  // namespace zor::platform
