/*
 * Turns the state of a directory into one message for the operator, or nothing when it is
 * writable. Each message names the directory and says the settings and run log cannot be kept. It
 * ends with a remedy that fits the state, followed by the ZOR_HOME alternative.
 */
#include "settings/data_directory.h"

namespace zor {

namespace {

constexpr const char* kElsewhere = " or set ZOR_HOME to a folder you can write in.";

}  // namespace

std::optional<std::string> dataDirectoryProblem(const std::string& directory,
                                                const platform::DirectoryCheck& check) {
  const std::string lead = "The data directory " + directory;
  const std::string loss =
      ": the settings (ZORCfg.ini) and the run log (ZORLog.txt) cannot be kept.";
  switch (check.access) {
    case platform::DirectoryAccess::kWritable:
      return std::nullopt;
    case platform::DirectoryAccess::kMissing:
      return lead + " does not exist" + loss + " Create it (installing the zor package does)" +
             kElsewhere;
    case platform::DirectoryAccess::kNotADirectory:
      return lead + " is not a directory" + loss +
             " Remove what is there and create the directory" + kElsewhere;
    case platform::DirectoryAccess::kReadOnly:
      break;
  }
  // The adduser hint is given only for a named group other than root. E.g. group plugdev gives "
  // Join its group (sudo adduser $USER plugdev, then log in again),".
  const std::string join =
      check.group.empty() || check.group == "root"
          ? " Ask the administrator for write access to it,"
          : " Join its group (sudo adduser $USER " + check.group + ", then log in again),";
  return lead + " is not writable for this user" + loss + join + kElsewhere;
}

std::optional<std::string> dataDirectoryProblem() {
  const std::string directory = platform::dataDirectory();
  return dataDirectoryProblem(directory, platform::checkDirectory(directory));
}

}  // namespace zor
