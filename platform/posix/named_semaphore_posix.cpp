// A named semaphore is a POSIX semaphore plus a lock file that tells whether
// anyone has it open: every user holds a shared record lock on it (dropped by
// the kernel when the user ends). A POSIX semaphore outlives its users; the
// opener that finds no other user replaces it, so a count left taken by a
// killed process does not stall every later process.
#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <utility>

#include "named_object.h"
#include "zor/platform/sync.h"

namespace zor::platform {
namespace {

sem_t* asSem(void* handle) {
  return static_cast<sem_t*>(handle);
}

// Absolute CLOCK_MONOTONIC time `ms` from now, the clock Deadline runs on.
timespec monotonicAfter(std::chrono::milliseconds ms) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  int64_t total = ms.count();
  timespec at{};
  at.tv_sec = now.tv_sec + static_cast<time_t>(total / 1000);
  at.tv_nsec = now.tv_nsec + static_cast<long>((total % 1000) * 1000000);
  if (at.tv_nsec >= 1000000000L) {
    at.tv_sec += 1;
    at.tv_nsec -= 1000000000L;
  }
  return at;
}

}  // namespace

NamedSemaphore::NamedSemaphore(NamedSemaphore&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      presenceFd_(std::exchange(other.presenceFd_, -1)),
      maxCount_(other.maxCount_),
      created_(other.created_),
      lastError_(std::move(other.lastError_)) {}

NamedSemaphore& NamedSemaphore::operator=(NamedSemaphore&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, nullptr);
    presenceFd_ = std::exchange(other.presenceFd_, -1);
    maxCount_ = other.maxCount_;
    created_ = other.created_;
    lastError_ = std::move(other.lastError_);
  }
  return *this;
}

bool NamedSemaphore::open(const std::string& name, unsigned initialCount, unsigned maxCount) {
  close();
  auto systemName = detail::systemObjectName(name);
  if (!systemName) {
    lastError_ = "invalid semaphore name \"" + name + "\"";
    return false;
  }
  if (maxCount == 0 || initialCount > maxCount || maxCount > SEM_VALUE_MAX) {
    lastError_ = "invalid semaphore counts for " + *systemName;
    return false;
  }
  const std::string lockPath = detail::lockFilePath("sem", *systemName);
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    lastError_ = detail::errorText("open " + lockPath, errno);
    return false;
  }
  bool alone = detail::setRecordLock(fd, 0, F_WRLCK);
  if (!alone && !detail::setRecordLockUntil(fd, 0, F_RDLCK, Deadline::afterMs(2000))) {
    lastError_ = detail::errorText("lock " + lockPath, errno);
    ::close(fd);
    return false;
  }
  if (alone) ::sem_unlink(systemName->c_str());  // a leftover count is void

  // Create exclusively first so that only the creator's initial count counts.
  sem_t* sem = ::sem_open(systemName->c_str(), O_CREAT | O_EXCL, 0666, initialCount);
  created_ = sem != SEM_FAILED;
  if (sem == SEM_FAILED && errno == EEXIST) sem = ::sem_open(systemName->c_str(), 0);
  if (sem == SEM_FAILED) {
    lastError_ = detail::errorText("sem_open " + *systemName, errno);
    created_ = false;
    ::close(fd);
    return false;
  }
  // Atomic conversion: from here on later openers see a user.
  if (alone) detail::setRecordLock(fd, 0, F_RDLCK);
  handle_ = sem;
  presenceFd_ = fd;
  maxCount_ = maxCount;
  lastError_.clear();
  return true;
}

void NamedSemaphore::close() {
  if (handle_ != nullptr) {
    ::sem_close(asSem(handle_));
    handle_ = nullptr;
  }
  if (presenceFd_ >= 0) {
    ::close(presenceFd_);
    presenceFd_ = -1;
  }
  created_ = false;
}

bool NamedSemaphore::wait(Deadline deadline) {
  if (handle_ == nullptr) return false;
  for (;;) {
    int rc;
    if (deadline.isNever()) {
      rc = ::sem_wait(asSem(handle_));
    } else {
      // Re-derived on every retry so a signal does not stretch the wait.
      timespec at = monotonicAfter(deadline.remaining());
      rc = ::sem_clockwait(asSem(handle_), CLOCK_MONOTONIC, &at);
    }
    if (rc == 0) return true;
    if (errno == EINTR) continue;
    if (errno != ETIMEDOUT) lastError_ = detail::errorText("sem_wait", errno);
    return false;
  }
}

bool NamedSemaphore::post() {
  if (handle_ == nullptr) return false;
  // POSIX semaphores have no maximum; the check and the post are two steps,
  // so two processes posting at the same instant could still pass it.
  int value = 0;
  if (::sem_getvalue(asSem(handle_), &value) == 0 && value >= 0 &&
      static_cast<unsigned>(value) >= maxCount_) {
    lastError_ = "semaphore count already at its maximum";
    return false;
  }
  if (::sem_post(asSem(handle_)) != 0) {
    lastError_ = detail::errorText("sem_post", errno);
    return false;
  }
  return true;
}

bool NamedSemaphore::unlink(const std::string& name) {
  auto systemName = detail::systemObjectName(name);
  return systemName && ::sem_unlink(systemName->c_str()) == 0;
}

}  // namespace zor::platform
