#pragma once
// Where a phone's NV backup files live: "Backup/<production text>" in the
// station's data directory, or "Backup/others" when the phone's own
// directory is not there and cannot be made.
#include <optional>
#include <string>

namespace zor::nv {

inline constexpr const char* kBackupFolder = "Backup";
inline constexpr const char* kOthersFolder = "others";

class BackupDirectory {
 public:
  BackupDirectory(std::string dataDirectory, const std::string& productionText);

  // The phone's own directory. A production text that cannot name one
  // folder inside Backup (empty, "." or "..", or holding a '/' or a control
  // character) has none, and its files go to "others".
  std::optional<std::string> own() const { return own_; }
  std::string others() const;

  // Where earlier backup files are looked for (nothing is created): the
  // phone's own directory when it exists, else "others" when that exists.
  std::optional<std::string> forReading() const;
  // Where new backup files go: the phone's own directory, created with its
  // parents when missing; "others" (created the same way) when that fails.
  // Nothing when neither can be made.
  std::optional<std::string> forWriting() const;

 private:
  std::string root_;
  std::optional<std::string> own_;
};

// The first file (in name order) in `directory` whose name ends with
// `extension`, as a full path; nothing when there is none.
std::optional<std::string> firstFileWithExtension(const std::string& directory,
                                                  const std::string& extension);

}  // namespace zor::nv
