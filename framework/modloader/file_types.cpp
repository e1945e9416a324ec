/*
 * Keeps a table of file types, each a pattern and a list of candidate directories, and resolves a
 * type to the first candidate that, formed against the loader's folder, holds a match for every
 * pattern. resolve adds the built-in defaults on its first call, behind any types and paths
 * modules added earlier, so a module's own candidates are searched first. A resolved directory is
 * cached in its type: later addPath calls are ignored, and only deleteType or release drop it.
 * Each public method takes the table's mutex; find and the Locked helpers expect it to be held
 * already.
 */
#include "file_types.h"

#include <algorithm>
#include <new>

#include "text_format.h"
#include "zor/framework/modloader_api.h"

namespace zor::modloader {

using namespace zor::framework;

namespace {

// One built-in type: its name, its ';'-separated pattern and its candidate directories relative to
// the loader's folder.
struct DefaultType {
  const char* name;
  const char* pattern;
  std::vector<const char*> candidates;
};

// Search order of the candidates is the order listed.
const std::vector<DefaultType>& defaultTypes() {
  static const std::vector<DefaultType> kDefaults = {
      {"FILE_TYPE_DLL", "*.so", {"dll", "."}},
      {"FILE_TYPE_MAIN_INI", "VYRMAIN.ini", {"config/ini/main", ".", "../../input/uiengine"}},
      {"FILE_TYPE_MENU_INI", "*Menu.ini", {"config/ini/menu", "../../input/uiengine", "."}},
      {"FILE_TYPE_HARD_INI",
       "*.ini",
       {"config/ini/hard", "../ini/hard", "../../input/uiengine", "."}},
      {"FILE_TYPE_MISC_INI",
       "*.ini",
       {"config/ini/misc", "../ini/misc", "../../input/uiengine", "."}},
      {"FILE_TYPE_SECTIONS", "*.map;*.top", {"config/sections", "../../input/uiengine", "."}},
      {"FILE_TYPE_INTERDEP", "*.def;*.top", {"config/interdep", ".", "../../input/uiengine"}},
      {"FILE_TYPE_MMEDIA", "*.wbmp", {"config/mmedia", ".", "../../input/uiengine"}},
      {"FILE_TYPE_PANEL", "*.uir", {"config/panel", "."}},
      {"FILE_TYPE_BT_SCRIPT",
       "*.scp",
       {"Bluetooth_Scripts", "../../../../../../package129/vyrbt/modules/bttest/srce", "."}},
      {"FILE_TYPE_BT_DJGPP",
       "*",
       {"djgpp", "../../../../../../package129/vyrbt/modules/bttest/input/djgpp", "."}},
      {"FILE_TYPE_BT_INCL",
       "*",
       {"djgpp", "../../../../../../package129/vyrbt/modules/bttest/incl", "."}},
      {"FILE_TYPE_DOC", "*.pdf", {"config/panel", "../doc", "../../input/uiengine", "."}},
      {"FILE_TYPE_UNINST", "*", {"uninstall", "../uninstall", "."}},
      {"FILE_TYPE_LOG", "*.log;*.txt", {"log", "../log", "."}},
      {"FILE_TYPE_MAIN", "*", {"."}},
      {"FILE_TYPE_MOD", "*.mod", {".", "../../input/uiengine"}},
  };
  return kDefaults;
}

// Every ';'-separated pattern must find a file in `directory`.
bool directoryFits(const std::string& directory, const std::string& patterns) {
  // The loop runs while start equals the size as well, so the empty piece after a final ';' is
  // visited and skipped; "*.map;*.top" tests "*.map" then "*.top", and "" or ";" fits any
  // directory.
  size_t start = 0;
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    const std::string_view one(patterns.data() + start, end - start);
    if (!one.empty() && !directoryHasMatch(directory, one)) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

// Splits base into components, dropping empty ones so doubled or trailing '/' vanish, then
// consumes the candidate from the front. Example: base "/opt/zor/bin" and candidate "../ini/hard"
// give components opt, zor, bin; "../" pops bin; the tail "ini/hard" makes "/opt/zor/ini/hard".
int formCandidateDirectory(const std::string& base, std::string candidate, std::string& result) {
  std::replace(candidate.begin(), candidate.end(), '\\', '/');
  std::vector<std::string> components;
  for (size_t start = 0; start < base.size();) {
    size_t end = base.find('/', start);
    if (end == std::string::npos) end = base.size();
    if (end > start) components.push_back(base.substr(start, end - start));
    start = end + 1;
  }

  std::string_view rest(candidate);
  std::string tail;
  while (!rest.empty()) {
    if (rest == ".." || rest.starts_with("../")) {
      if (components.empty()) return kFileTypeBadDirectory;
      components.pop_back();
      // The min keeps a bare ".." (two characters) from removing past its end.
      rest.remove_prefix(std::min<size_t>(3, rest.size()));
    } else if (rest.starts_with("./")) {
      rest.remove_prefix(2);
    } else if (rest == ".") {
      break;
    } else if (rest.front() == '/') {
      rest.remove_prefix(1);
    } else {
      // From the first plain name on, the rest is kept as it stands, so "a/../b" is not collapsed.
      tail = std::string(rest);
      break;
    }
  }
  while (!tail.empty() && tail.back() == '/') tail.pop_back();

  result.clear();
  for (const auto& component : components) result += "/" + component;
  if (!tail.empty()) {
    result += "/" + tail;
  } else if (result.empty()) {
    result.assign(1, '/');
  }
  return kFileTypeOk;
}

FileTypeTable::FileType* FileTypeTable::find(std::string_view name) {
  auto it = std::find_if(types_.begin(), types_.end(),
                         [&](const FileType& type) { return type.name == name; });
  return it == types_.end() ? nullptr : &*it;
}

int FileTypeTable::addType(std::string_view name, std::string_view pattern) {
  std::lock_guard lock(mutex_);
  return addTypeLocked(name, pattern);
}

// Spaces are stripped, so "*.map; *.top" is stored as "*.map;*.top" and an all-space pattern
// counts as empty; an existing name is refused, not replaced.
int FileTypeTable::addTypeLocked(std::string_view name, std::string_view pattern) {
  if (name.empty()) return kFileTypeEmptyName;
  std::string compact;
  for (char c : pattern) {
    if (c != ' ') compact += c;
  }
  if (compact.empty()) return kFileTypeEmptyPattern;
  if (find(name) != nullptr) return kFileTypeAlreadyPresent;
  try {
    types_.push_back(FileType{std::string(name), std::move(compact), {}, {}, false});
  } catch (const std::bad_alloc&) {
    return kFileTypeOutOfMemory;
  }
  return kFileTypeOk;
}

int FileTypeTable::deleteType(std::string_view name) {
  std::lock_guard lock(mutex_);
  if (name.empty()) return kFileTypeEmptyName;
  auto it = std::find_if(types_.begin(), types_.end(),
                         [&](const FileType& type) { return type.name == name; });
  if (it == types_.end()) return kFileTypeUnknown;
  types_.erase(it);
  return kFileTypeOk;
}

int FileTypeTable::addPath(std::string_view name, std::string_view directory) {
  std::lock_guard lock(mutex_);
  return addPathLocked(name, directory);
}

// A resolved type answers success without storing the directory; a directory already in the list
// reports already-listed instead of being added twice.
int FileTypeTable::addPathLocked(std::string_view name, std::string_view directory) {
  if (name.empty()) return kFileTypeEmptyName;
  FileType* type = find(name);
  if (type == nullptr) return kFileTypeUnknown;
  if (directory.empty()) return kFileTypeBadDirectory;
  if (type->resolved) return kFileTypeOk;
  if (std::find(type->candidates.begin(), type->candidates.end(), directory) !=
      type->candidates.end()) {
    return kFileTypePathAlreadyListed;
  }
  try {
    type->candidates.emplace_back(directory);
  } catch (const std::bad_alloc&) {
    return kFileTypeOutOfMemory;
  }
  return kFileTypeOk;
}

// Leaves an already resolved directory in place; only the candidates for a later resolve are gone.
int FileTypeTable::clearPaths(std::string_view name) {
  std::lock_guard lock(mutex_);
  if (name.empty()) return kFileTypeEmptyName;
  FileType* type = find(name);
  if (type == nullptr) return kFileTypeUnknown;
  type->candidates.clear();
  return kFileTypeOk;
}

// Runs with the lock held. Types and paths added before a failure stay; since defaultsBuilt_ stays
// false, the next resolve builds again and the repeats answer already-present or already-listed.
int FileTypeTable::buildDefaults() {
  for (const DefaultType& entry : defaultTypes()) {
    // A type that a module added before keeps its pattern and gets the
    // default candidates behind its own.
    const int added = addTypeLocked(entry.name, entry.pattern);
    if (added != kFileTypeOk && added != kFileTypeAlreadyPresent) return added;
    for (const char* candidate : entry.candidates) {
      const int result = addPathLocked(entry.name, candidate);
      if (result == kFileTypeOutOfMemory) return result;
      if (result != kFileTypeOk && result != kFileTypePathAlreadyListed) break;
    }
  }
  defaultsBuilt_ = true;
  return kFileTypeOk;
}

int FileTypeTable::resolve(std::string_view name, std::string& directory) {
  std::lock_guard lock(mutex_);
  // The defaults are built before the name is checked, so even an empty or unknown name triggers
  // the build.
  if (!defaultsBuilt_) {
    const int built = buildDefaults();
    if (built != kFileTypeOk) return built;
  }
  if (name.empty()) return kFileTypeEmptyName;
  FileType* type = find(name);
  if (type == nullptr) return kFileTypeUnknown;
  if (!type->resolved) {
    // Without the loader's folder no candidate can be formed, so nothing is tried.
    if (loaderDirectory_.empty()) return kFileTypeNoDirectoryFits;
    bool climbedAboveRoot = false;
    for (const std::string& candidate : type->candidates) {
      std::string formed;
      // A development-tree candidate deeper than this installation climbs
      // above the root; the candidates behind it (often ".") still count.
      if (formCandidateDirectory(loaderDirectory_, candidate, formed) != kFileTypeOk) {
        climbedAboveRoot = true;
        continue;
      }
      if (directoryFits(formed, type->pattern)) {
        type->directory = std::move(formed);
        type->resolved = true;
        break;
      }
    }
    // bad-directory is reported only when no candidate fitted and at least one climbed above the
    // root; otherwise no-directory-fits.
    if (!type->resolved) return climbedAboveRoot ? kFileTypeBadDirectory : kFileTypeNoDirectoryFits;
  }
  directory = type->directory;
  return kFileTypeOk;
}

// Drops module-added types as well; shrink_to_fit gives the storage back, and clearing
// defaultsBuilt_ makes the next resolve rebuild the defaults.
void FileTypeTable::release() {
  std::lock_guard lock(mutex_);
  types_.clear();
  types_.shrink_to_fit();
  defaultsBuilt_ = false;
}

}  // namespace zor::modloader
