#pragma once
// Follows the changes of one file that its writers replace as a whole (a new
// file renamed over the old one), such as the serial device map: the stand-in
// for the system's device-change notifications.
//
// Contract:
// - The folder of the file is watched, not the file itself, so a file that is
//   replaced, removed or created later is still followed. A folder that does
//   not exist yet (or cannot be watched, e.g. past the system's limit of
//   inotify instances) is retried at every wait, and until
//   it can be watched a change is reported once a second, however short the
//   caller's waits are, and the wait that
//   finally watches it reports one too, so a caller that re-reads the file on
//   every change never misses one.
// - wait() belongs to one thread; wake() may be called from any thread, also
//   before the wait starts (the wake is then kept for the next wait).
//   start() and stop() must not run while another thread waits or wakes.
#include <string>

#include "zor/platform/deadline.h"

namespace zor::platform {

class FileWatch {
 public:
  enum class Event { kChanged, kWoken, kTimedOut, kFailed };

  FileWatch() = default;
  ~FileWatch() { stop(); }
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Starts watching `path`. 0 or an errno value (the watch itself failing
  // is not an error: see the contract).
  int start(const std::string& path);
  void stop();
  bool isStarted() const { return wakeFd_ >= 0; }

  // Waits until the file changed (written, replaced, created or removed),
  // wake() was called or `deadline` passed. Several changes that come
  // together are reported as one.
  Event wait(Deadline deadline);
  void wake();

 private:
  bool watchFolder();
  bool concernsFile(const char* events, long length) const;

  std::string folder_;
  std::string fileName_;
  int inotifyFd_ = -1;
  int watch_ = -1;
  int wakeFd_ = -1;
  // While the folder is not watched: when the next change is reported.
  Deadline nextUnwatchedChange_ = Deadline::never();
};

}  // namespace zor::platform
