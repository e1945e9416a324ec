#pragma once
// Finding the mod files of a start and collecting the library names they
// list that no earlier start took.
#include <cstdint>
#include <string>
#include <vector>

#include "error_trace.h"

namespace zor::modloader {

struct ModFileSources {
  // Directory of file type "FILE_TYPE_MOD", empty when unknown.
  std::string modDirectory;
  // Names taken by earlier starts: never taken again.
  const std::vector<std::string>& loadedNames;
};

// Collects into `names` the new library names of the mod file `modFilePath`,
// or of every "*.mod" file of the mod directory when it is null. `modFiles`
// receives the mod files read. 0 when at least one new name was found;
// otherwise 3 (or 5 when memory ran out), reported in `errors`.
uint32_t collectLibraryNames(const char* modFilePath, const ModFileSources& sources,
                             ErrorTrace& errors, std::vector<std::string>& modFiles,
                             std::vector<std::string>& names);

struct SplitFileName {
  std::string directory;  // may be empty
  std::string name;
  std::string extension;
};

// Splits a mod file path at its last '/' and the file name at its last '.'.
// False for a file name without '.', or with a name or extension outside
// 1..255 characters, or a directory longer than 773 characters.
bool splitModFilePath(const std::string& path, SplitFileName& split);

}  // namespace zor::modloader
