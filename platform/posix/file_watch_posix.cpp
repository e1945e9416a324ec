// inotify on the file's folder, and an eventfd for wake(). Watching the folder
// rather than the file follows writers that rename a new file over the old
// one: a watch on the file would stay on the old, unlinked inode.
#include "zor/platform/file_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

namespace zor::platform {

namespace {

constexpr uint32_t kFolderEvents = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                   IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
// While the folder cannot be watched, waits report a change this often.
constexpr int64_t kUnwatchedPollMs = 1000;

}  // namespace

int FileWatch::start(const std::string& path) {
  stop();
  std::filesystem::path file(path);
  fileName_ = file.filename().string();
  folder_ = file.has_parent_path() ? file.parent_path().string() : ".";
  if (fileName_.empty()) return EINVAL;
  // Without an inotify instance (the per-user limit is small) the watch
  // falls back to reporting a change once a second.
  inotifyFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) {
    int error = errno;
    stop();
    return error;
  }
  watchFolder();
  nextUnwatchedChange_ = Deadline::afterMs(kUnwatchedPollMs);
  return 0;
}

void FileWatch::stop() {
  if (inotifyFd_ >= 0) ::close(inotifyFd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
  inotifyFd_ = -1;
  wakeFd_ = -1;
  watch_ = -1;
}

bool FileWatch::watchFolder() {
  if (watch_ >= 0) return true;
  // Instances are a per-user resource: one that was refused may be free now.
  if (inotifyFd_ < 0) inotifyFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotifyFd_ < 0) return false;
  watch_ = ::inotify_add_watch(inotifyFd_, folder_.c_str(), kFolderEvents);
  return watch_ >= 0;
}

// True when one of the events in the buffer names the file or ends the watch.
bool FileWatch::concernsFile(const char* events, long length) const {
  bool concerns = false;
  for (long offset = 0; offset + static_cast<long>(sizeof(inotify_event)) <= length;) {
    inotify_event event;
    std::memcpy(&event, events + offset, sizeof event);
    const char* name = events + offset + sizeof(inotify_event);
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_Q_OVERFLOW)) concerns = true;
    if (event.len > 0 && fileName_ == std::string(name, ::strnlen(name, event.len))) {
      concerns = true;
    }
    offset += static_cast<long>(sizeof(inotify_event) + event.len);
  }
  return concerns;
}

FileWatch::Event FileWatch::wait(Deadline deadline) {
  if (!isStarted()) return Event::kFailed;
  const bool wasWatched = watch_ >= 0;
  const bool watched = watchFolder();
  // The file may have changed while its folder could not be watched.
  if (watched && !wasWatched) return Event::kChanged;
  // Unwatched, a change is reported once a second whatever the length of
  // the caller's waits: a caller that waits in short rounds still re-reads.
  if (!watched && nextUnwatchedChange_.expired()) {
    nextUnwatchedChange_ = Deadline::afterMs(kUnwatchedPollMs);
    return Event::kChanged;
  }
  for (;;) {
    int timeoutMs = deadline.remainingPollMs();
    if (!watched) timeoutMs = std::min(timeoutMs, nextUnwatchedChange_.remainingPollMs());
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {inotifyFd_, POLLIN, 0}};
    int ready = ::poll(fds, 2, timeoutMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Event::kFailed;
    }
    if (fds[0].revents & POLLIN) {
      uint64_t count = 0;
      [[maybe_unused]] ssize_t n = ::read(wakeFd_, &count, sizeof count);
      return Event::kWoken;
    }
    if (fds[1].revents & POLLIN) {
      // Everything queued so far counts as one change.
      alignas(inotify_event) char buffer[8192];
      bool concerns = false;
      for (;;) {
        ssize_t n = ::read(inotifyFd_, buffer, sizeof buffer);
        if (n <= 0) break;
        concerns = concernsFile(buffer, n) || concerns;
      }
      if (concerns) {
        // The folder itself went away: watch it again once it is back.
        if (::access(folder_.c_str(), F_OK) != 0) {
          ::inotify_rm_watch(inotifyFd_, watch_);
          watch_ = -1;
        }
        return Event::kChanged;
      }
      continue;
    }
    if (!watched && nextUnwatchedChange_.expired()) {
      nextUnwatchedChange_ = Deadline::afterMs(kUnwatchedPollMs);
      return Event::kChanged;
    }
    if (deadline.expired()) return Event::kTimedOut;
  }
}

void FileWatch::wake() {
  if (wakeFd_ < 0) return;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

}  // namespace zor::platform
