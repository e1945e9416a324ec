/*
 * Finds other processes that hold a device open by comparing each /proc/<pid>/fd link with the
 * device's canonical path, and names each process by its comm file. It also builds a hint naming
 * the owning group when the current user lacks read-write access.
 */
#include "zor/platform/port_users.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace zor::platform {
namespace {

namespace fs = std::filesystem;

std::string canonical(const std::string& path) {
  std::error_code error;
  // A path that cannot be resolved is compared as given.
  fs::path resolved = fs::canonical(path, error);
  return error ? path : resolved.string();
}

}  // namespace

std::vector<PortUser> processesUsing(const std::string& devicePath) {
  std::vector<PortUser> users;
  const std::string target = canonical(devicePath);
  const int self = ::getpid();
  std::error_code error;
  for (const auto& process : fs::directory_iterator("/proc", error)) {
    const std::string name = process.path().filename().string();
    char* end = nullptr;
    const long pid = std::strtol(name.c_str(), &end, 10);
    // Skips entries that are not whole numbers, such as "self", and skips this process.
    if (end == name.c_str() || *end != '\0' || pid == self) continue;
    std::error_code fdError;
    // A descriptor list that cannot be read, as for another user's process without privilege,
    // yields nothing, so that process is left out.
    for (const auto& fd : fs::directory_iterator(process.path() / "fd", fdError)) {
      std::error_code linkError;
      const fs::path link = fs::read_symlink(fd.path(), linkError);
      if (linkError || link.string() != target) continue;
      PortUser user;
      user.pid = static_cast<int>(pid);
      std::ifstream comm(process.path() / "comm");
      std::getline(comm, user.command);
      users.push_back(std::move(user));
      // One match is enough, so each process appears once.
      break;
    }
  }
  return users;
}

std::string permissionAdvice(const std::string& devicePath) {
  // No advice when access works, or when it fails for any reason other than EACCES.
  if (::access(devicePath.c_str(), R_OK | W_OK) == 0 || errno != EACCES) return {};
  struct stat info {};
  std::string group;
  if (::stat(devicePath.c_str(), &info) == 0) {
    struct group entry {};
    struct group* found = nullptr;
    char buffer[4096];
    if (::getgrgid_r(info.st_gid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
      group = found->gr_name;
    else
      group = std::to_string(info.st_gid);
  }
  std::string advice = "permission denied: add the user to the group that owns " + devicePath;
  // When stat fails the group stays empty and the advice has no parenthesis.
  if (!group.empty()) advice += " (" + group + ")";
  return advice;
}

}  // namespace zor::platform
