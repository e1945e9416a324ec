#pragma once
// Names of process-shared objects: how a plain name ("VadedovSemaphore")
// becomes a system name ("/VadedovSemaphore") or a lock file path.
#include <optional>
#include <string>

namespace zor::platform::detail {

// "/" + name with every '/' taken as '_'; nothing for an empty name, one
// longer than 200 characters or one with a NUL byte.
std::optional<std::string> systemObjectName(const std::string& name);

// Directory for lock files: /dev/shm when it is usable (memory-backed, gone
// at reboot), else /tmp.
std::string lockFileDirectory();

// Text of errno `err` prefixed by `what`, e.g. "sem_open /X: Permission denied".
std::string errorText(const std::string& what, int err);

}  // namespace zor::platform::detail
