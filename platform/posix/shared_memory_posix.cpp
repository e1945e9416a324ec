// A shared memory block is a POSIX shared memory object. Whether it "already
// exists" is not read from the object's presence (a crashed user leaves the
// object behind) but from record locks of the open file description on its
// first byte: every user holds a shared lock while it has the block open, and
// the kernel drops it when the user ends, however it ends. An opener that can
// take the lock exclusively is alone: the block is new to it and is zeroed.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "named_object.h"
#include "zor/platform/sync.h"

namespace zor::platform {
namespace {

bool setPresenceLock(int fd, short type) {
  return detail::setRecordLock(fd, 0, type);
}

// True when `name` still names the object open on `fd`: the last user may
// have removed the name between our shm_open and our lock.
bool nameStillRefersTo(const std::string& name, int fd) {
  int again = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (again < 0) return false;
  struct stat a {
  }, b{};
  bool same = ::fstat(fd, &a) == 0 && ::fstat(again, &b) == 0 && a.st_dev == b.st_dev &&
              a.st_ino == b.st_ino;
  ::close(again);
  return same;
}

}  // namespace

bool SharedMemoryBlock::open(const std::string& name, size_t bytes) {
  close();
  auto systemName = detail::systemObjectName(name);
  if (!systemName) {
    lastError_ = "invalid shared memory name \"" + name + "\"";
    return false;
  }
  if (bytes == 0) {
    lastError_ = "shared memory block of 0 bytes";
    return false;
  }
  const Deadline deadline = Deadline::afterMs(2000);
  for (;;) {
    int fd = ::shm_open(systemName->c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      lastError_ = detail::errorText("shm_open " + *systemName, errno);
      return false;
    }
    bool alone = setPresenceLock(fd, F_WRLCK);
    if (!alone && !detail::setRecordLockUntil(fd, 0, F_RDLCK, deadline)) {
      lastError_ = detail::errorText("lock " + *systemName, errno);
      ::close(fd);
      return false;
    }
    if (!nameStillRefersTo(*systemName, fd)) {
      // Removed under us by its last user: start over with the name.
      ::close(fd);
      if (deadline.expired()) {
        lastError_ = "shared memory " + *systemName + " keeps disappearing";
        return false;
      }
      continue;
    }

    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && alone) {
      // Leftovers of a user that crashed must not leak into the new block.
      ok = ::ftruncate(fd, 0) == 0 && ::ftruncate(fd, static_cast<off_t>(bytes)) == 0;
    } else if (ok && static_cast<size_t>(st.st_size) < bytes) {
      ok = ::ftruncate(fd, static_cast<off_t>(bytes)) == 0;
    }
    void* map = ok ? ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (map == MAP_FAILED) {
      lastError_ = detail::errorText("map " + *systemName, errno);
      ::close(fd);
      return false;
    }
    // Atomic conversion: later openers see a user from here on.
    if (alone) setPresenceLock(fd, F_RDLCK);

    name_ = *systemName;
    fd_ = fd;
    data_ = map;
    size_ = bytes;
    existed_ = !alone;
    lastError_.clear();
    return true;
  }
}

void SharedMemoryBlock::close() {
  if (data_ != nullptr) ::munmap(data_, size_);
  if (fd_ >= 0) {
    // The last user removes the name, so the block does not outlive its users.
    if (setPresenceLock(fd_, F_WRLCK) && nameStillRefersTo(name_, fd_)) {
      ::shm_unlink(name_.c_str());
    }
    ::close(fd_);
  }
  data_ = nullptr;
  fd_ = -1;
  size_ = 0;
  existed_ = false;
  name_.clear();
}

bool SharedMemoryBlock::read(size_t offset, void* out, size_t count) const {
  if (data_ == nullptr || offset > size_ || count > size_ - offset) return false;
  if (count > 0) std::memcpy(out, data() + offset, count);
  return true;
}

bool SharedMemoryBlock::write(size_t offset, const void* in, size_t count) {
  if (data_ == nullptr || offset > size_ || count > size_ - offset) return false;
  if (count > 0) std::memcpy(data() + offset, in, count);
  return true;
}

}  // namespace zor::platform
