#pragma once
// Names of process-shared objects: how a plain name ("VadedovSemaphore")
// becomes a system name ("/VadedovSemaphore") or a lock file path.
#include <sys/types.h>

#include <optional>
#include <string>

#include "zor/platform/deadline.h"

namespace zor::platform::detail {

// "/" + name with every '/' taken as '_'; nothing for an empty name, one
// longer than 200 characters or one with a NUL byte.
std::optional<std::string> systemObjectName(const std::string& name);

// Directory for lock files: /dev/shm when it is usable (memory-backed, gone
// at reboot), else /tmp.
std::string lockFileDirectory();

// Lock file path for the object `systemName` ("/X") of kind `kind`, e.g.
// "/dev/shm/zor-mutex.X".
std::string lockFilePath(const char* kind, const std::string& systemName);

// One-byte record lock of the open file description (F_OFD_SETLK) on `byte`:
// F_RDLCK, F_WRLCK or F_UNLCK. Such locks belong to the descriptor, so two
// descriptors in one process conflict like two processes, and the kernel
// drops them when the descriptor closes, also when its process dies.
// Converting a held lock is atomic. False with errno on failure (EAGAIN:
// held elsewhere); retries on EINTR.
bool setRecordLock(int fd, off_t byte, short type);
// As setRecordLock, retrying a conflicting lock with a growing pause (1 ms up
// to 10 ms) until `deadline`, since record locks have no time-out of their own.
bool setRecordLockUntil(int fd, off_t byte, short type, Deadline deadline);

// Text of errno `err` prefixed by `what`, e.g. "sem_open /X: Permission denied".
std::string errorText(const std::string& what, int err);

}  // namespace zor::platform::detail
