/*
 * Flushes the file system holding the given path with syncfs, returning 0 or the errno value (EIO
 * when errno is unset).
 */
#include "zor/platform/file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zor::platform {

int flushFileSystem(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno != 0 ? errno : EIO;
  int result = ::syncfs(fd) == 0 ? 0 : (errno != 0 ? errno : EIO);
  ::close(fd);
  return result;
}

}  // namespace zor::platform
