#pragma once
// The file-type table: for each kind of file (libraries, configuration,
// sections, definitions, logs, mod files ...) a search pattern and the
// candidate directories, relative to the loader's folder, in which such
// files may lie. The first candidate that holds a file for every pattern
// becomes the type's directory and stays so until the type is deleted.
// Modules call in from their own threads, so every operation takes the
// table's lock.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zor::modloader {

class FileTypeTable {
 public:
  // `loaderDirectory`: folder of the loader's own library, no trailing '/';
  // empty when unknown.
  explicit FileTypeTable(std::string loaderDirectory)
      : loaderDirectory_(std::move(loaderDirectory)) {}

  // Result codes as the exports return them (see modloader_api.h).
  int addType(std::string_view name, std::string_view pattern);
  int deleteType(std::string_view name);
  int addPath(std::string_view name, std::string_view directory);
  int clearPaths(std::string_view name);
  // Builds the default types on first use, then resolves `name`.
  int resolve(std::string_view name, std::string& directory);

  // Forgets every type; the next resolve() builds the defaults again.
  void release();

  const std::string& loaderDirectory() const { return loaderDirectory_; }

 private:
  struct FileType {
    std::string name;
    std::string pattern;
    std::vector<std::string> candidates;
    std::string directory;
    bool resolved = false;
  };

  FileType* find(std::string_view name);
  int buildDefaults();
  int addTypeLocked(std::string_view name, std::string_view pattern);
  int addPathLocked(std::string_view name, std::string_view directory);

  std::string loaderDirectory_;
  std::mutex mutex_;
  std::vector<FileType> types_;
  bool defaultsBuilt_ = false;
};

// Forms the directory that `candidate` names relative to `base` (an absolute
// folder): "../" climbs one folder, "./" is skipped, a lone "." ends, and the
// rest is appended as it stands. '\' counts as '/'. 0, or 8 when the
// candidate climbs above the root.
int formCandidateDirectory(const std::string& base, std::string candidate, std::string& result);

}  // namespace zor::modloader
