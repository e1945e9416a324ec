#include "nv/backup_directory.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace zor::nv {
namespace {

namespace fs = std::filesystem;

// A production text comes from the phone: it may only ever name one folder
// directly below Backup, never climb out of it.
bool namesOneFolder(const std::string& text) {
  if (text.empty() || text == "." || text == "..") return false;
  return std::none_of(text.begin(), text.end(), [](char c) {
    return c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

bool isDirectory(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

bool makeDirectory(const std::string& path) {
  std::error_code error;
  fs::create_directories(path, error);
  return isDirectory(path);
}

}  // namespace

BackupDirectory::BackupDirectory(std::string dataDirectory, const std::string& productionText)
    : root_(std::move(dataDirectory) + "/" + kBackupFolder) {
  if (namesOneFolder(productionText)) own_ = root_ + "/" + productionText;
}

std::string BackupDirectory::others() const {
  return root_ + "/" + kOthersFolder;
}

std::optional<std::string> BackupDirectory::forReading() const {
  if (own_ && isDirectory(*own_)) return own_;
  if (isDirectory(others())) return others();
  return std::nullopt;
}

std::optional<std::string> BackupDirectory::forWriting() const {
  if (own_ && makeDirectory(*own_)) return own_;
  if (makeDirectory(others())) return others();
  return std::nullopt;
}

std::optional<std::string> firstFileWithExtension(const std::string& directory,
                                                  const std::string& extension) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    std::error_code kindError;
    if (name.size() > extension.size() && name.ends_with(extension) &&
        entry.is_regular_file(kindError))
      names.push_back(name);
  }
  if (names.empty()) return std::nullopt;
  return directory + "/" + *std::min_element(names.begin(), names.end());
}

}  // namespace zor::nv
