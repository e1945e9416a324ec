// A named mutex is a lock file in /dev/shm (or /tmp) with two one-byte
// record locks of the open file description (F_OFD_SETLK): byte 0 is the
// mutex itself, byte 1 a shared "someone has it open" mark. The kernel drops
// both when the descriptor closes, which includes the death of the process,
// so a crashed holder never leaves the mutex taken. These locks belong to the
// descriptor, not the process, so two objects of one name in one process
// exclude each other as two processes do. The lock file itself stays (it is
// empty); removing it could separate a later opener from a current holder.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "named_object.h"
#include "zor/platform/sync.h"

namespace zor::platform {
namespace {

constexpr off_t kOwnerByte = 0;
constexpr off_t kPresenceByte = 1;

using detail::setRecordLock;
using detail::setRecordLockUntil;

}  // namespace

bool NamedMutex::open(const std::string& name) {
  close();
  auto systemName = detail::systemObjectName(name);
  if (!systemName) {
    lastError_ = "invalid mutex name \"" + name + "\"";
    return false;
  }
  std::string path = detail::lockFilePath("mutex", *systemName);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    lastError_ = detail::errorText("open " + path, errno);
    return false;
  }
  // An exclusive presence lock succeeds only when no one else has the name
  // open; turning it into a shared one is a single atomic step.
  created_ = setRecordLock(fd, kPresenceByte, F_WRLCK);
  bool present = created_ ? setRecordLock(fd, kPresenceByte, F_RDLCK)
                          : setRecordLockUntil(fd, kPresenceByte, F_RDLCK, Deadline::afterMs(1000));
  if (!present) {
    lastError_ = detail::errorText("lock " + path, errno);
    ::close(fd);
    created_ = false;
    return false;
  }
  std::lock_guard guard(stateLock_);
  fd_ = fd;
  held_ = false;
  lastError_.clear();
  return true;
}

void NamedMutex::close() {
  std::lock_guard guard(stateLock_);
  if (fd_ >= 0) ::close(fd_);  // drops every lock of this descriptor
  fd_ = -1;
  held_ = false;
  created_ = false;
  released_.notify_all();
}

bool NamedMutex::lock(Deadline deadline) {
  std::unique_lock guard(stateLock_);
  if (fd_ < 0) return false;
  // Threads sharing this object take turns here: the record lock alone would
  // let them all in, since they share one descriptor.
  auto free = [this] { return !held_ || fd_ < 0; };
  if (deadline.isNever()) {
    released_.wait(guard, free);
  } else if (!released_.wait_until(guard, deadline.at(), free)) {
    return false;
  }
  if (fd_ < 0) return false;
  held_ = true;
  int fd = fd_;
  guard.unlock();

  bool locked = setRecordLockUntil(fd, kOwnerByte, F_WRLCK, deadline);

  guard.lock();
  if (!locked) {
    held_ = false;
    released_.notify_one();
  }
  return locked;
}

bool NamedMutex::unlock() {
  std::lock_guard guard(stateLock_);
  if (fd_ < 0 || !held_) return false;
  setRecordLock(fd_, kOwnerByte, F_UNLCK);
  held_ = false;
  released_.notify_one();
  return true;
}

}  // namespace zor::platform
