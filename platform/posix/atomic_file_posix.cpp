#include "zor/platform/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace zor::platform {

namespace {

int lastError() {
  return errno != 0 ? errno : EIO;
}

int writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

}  // namespace

int replaceFileAtomically(const std::string& path, std::string_view text) {
  const std::filesystem::path target(path);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // Hidden, so that readers of a folder of such files pass over it.
  std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return lastError();
  int error = writeAll(fd, text);
  // mkostemp creates the file for its owner only; the file's readers may be
  // other users (the tool reads what a udev helper or simulator wrote).
  if (error == 0 && ::fchmod(fd, 0644) != 0) error = lastError();
  if (::close(fd) != 0 && error == 0) error = lastError();
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = lastError();
  if (error != 0) ::unlink(temp.c_str());
  return error;
}

}  // namespace zor::platform
