#include "named_object.h"

#include <unistd.h>

#include <cstring>

namespace zor::platform::detail {

std::optional<std::string> systemObjectName(const std::string& name) {
  constexpr size_t kMaxNameChars = 200;
  if (name.empty() || name.size() > kMaxNameChars) return std::nullopt;
  if (name.find('\0') != std::string::npos) return std::nullopt;
  std::string system = "/" + name;
  for (size_t i = 1; i < system.size(); ++i) {
    if (system[i] == '/') system[i] = '_';
  }
  return system;
}

std::string lockFileDirectory() {
  static const std::string dir = ::access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
  return dir;
}

std::string errorText(const std::string& what, int err) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = ::strerror_r(err, buffer, sizeof buffer);
  return what + ": " + text;
}

}  // namespace zor::platform::detail
