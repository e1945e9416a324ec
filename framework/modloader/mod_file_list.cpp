/*
 * Finds the mod files of a start and gathers the library names they list. With no path, every
 * "*.mod" file of the mod directory is read in name order; with a path, the path is split and
 * exactly one file must match it. collectFromFiles reads each file's significant lines in turn,
 * drops names that are too long, and drops names taken by an earlier start or an earlier line, so
 * a name's first occurrence fixes its place. The returned start code tells the caller whether
 * anything is left to load, and every failure goes through the ErrorTrace.
 */
#include "mod_file_list.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "mod_file_reader.h"
#include "text_format.h"
#include "zor/framework/modloader_api.h"

namespace zor::modloader {

namespace {

// Step labels for the trace: kBuildStep for what collectLibraryNames reports, kReadStep for what
// happens while reading a file.
constexpr const char* kBuildStep = "DllArrayBuildFromModFile";
constexpr const char* kReadStep = "DllArrayBuild";
constexpr const char* kErrorTitle = "MOD LOADER ERROR";
constexpr const char* kWarningTitle = "MOD LOADER WARNING";
// Bound for both the name and the extension in splitModFilePath.
constexpr size_t kLongestPart = 255;
// One byte of the path field is kept for the terminating zero.
constexpr size_t kLongestDirectory = framework::kPathBytes - 1;

// Files of `directory` whose names match `pattern`, sorted by name so that
// every start reads the mod files in the same order whatever order the
// file system keeps them in.
std::vector<std::string> matchingFiles(const std::string& directory, const std::string& pattern) {
  std::vector<std::string> found;
  // The error_code overloads never throw. A missing or unreadable directory gives an empty list,
  // and a failure partway through ends the loop with the names found so far.
  std::error_code ec;
  std::filesystem::directory_iterator it(directory, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    // A failed type query counts as "not a directory", so that entry is still matched against the
    // pattern.
    if (it->is_directory(typeError)) continue;
    const std::string name = it->path().filename().string();
    if (wildcardMatch(pattern, name)) found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The names of the mod files in order, without those listed before.
// The count of names collected, or -1 when a file cannot be read.
int collectFromFiles(const std::vector<std::string>& modFiles,
                     const std::vector<std::string>& loadedNames, ErrorTrace& errors,
                     std::vector<std::string>& names) {
  for (const std::string& modFile : modFiles) {
    // Binary mode passes "\r\n" through unchanged; the reader strips the '\r' itself.
    std::FILE* file = std::fopen(modFile.c_str(), "rb");
    if (file == nullptr) {
      errors.write(kReadStep,
                   textf("%s %s;", "Error return at the file open of :", modFile.c_str()));
      return -1;
    }
    std::vector<ModFileLine> lines = readModFileLines(file);
    // The error flag must be read before fclose, because the stream cannot be queried afterwards.
    const bool readFailed = std::ferror(file) != 0;
    std::fclose(file);
    if (readFailed) {
      errors.write(kReadStep,
                   textf("%s %s;", "Error return at the file read of :", modFile.c_str()));
      return -1;
    }
    for (const ModFileLine& line : lines) {
      if (line.tooLong) {
        // A name that is too long only goes to the trace, not to a box, and the rest of the file
        // is still read.
        errors.write(kReadStep, textf("Warning: line %d of %s names a library longer than %d "
                                      "characters; the line is skipped.",
                                      line.lineNumber, modFile.c_str(),
                                      framework::kModLoaderLibraryNameBytes - 1));
        continue;
      }
      auto listed = [&](const std::vector<std::string>& list) {
        return std::find(list.begin(), list.end(), line.name) != list.end();
      };
      // Example: a.mod lists x.so, y.so and b.mod lists y.so, z.so; with nothing loaded before,
      // names becomes x.so, y.so, z.so.
      if (listed(loadedNames) || listed(names)) continue;
      names.push_back(line.name);
    }
  }
  // Zero when every name was already loaded or the files held no significant lines.
  return static_cast<int>(names.size());
}

}  // namespace

// Example: "mods/start.mod" gives "mods", "start", "mod"; "start" has no dot and fails; ".mod" has
// an empty name and fails; "/start.mod" gives an empty directory, so the mod directory is used
// later. The directory is set even when false is returned.
bool splitModFilePath(const std::string& path, SplitFileName& split) {
  const size_t slash = path.rfind('/');
  const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  split.directory = slash == std::string::npos ? std::string() : path.substr(0, slash);
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos) return false;
  split.name = fileName.substr(0, dot);
  split.extension = fileName.substr(dot + 1);
  auto partFits = [](const std::string& part) {
    return !part.empty() && part.size() <= kLongestPart;
  };
  return partFits(split.name) && partFits(split.extension) &&
         split.directory.size() <= kLongestDirectory;
}

uint32_t collectLibraryNames(const char* modFilePath, const ModFileSources& sources,
                             ErrorTrace& errors, std::vector<std::string>& modFiles,
                             std::vector<std::string>& names) {
  // Only bad_alloc is caught here; any other exception goes on to the caller.
  try {
    modFiles.clear();
    // An empty mod directory is not searched and is reported like a directory without mod files.
    if (modFilePath == nullptr) {
      const std::vector<std::string> found = sources.modDirectory.empty()
                                                 ? std::vector<std::string>()
                                                 : matchingFiles(sources.modDirectory, "*.mod");
      if (found.empty()) {
        errors.report(kBuildStep, kErrorTitle, MessageIcon::Error,
                      "Error at the Modloader initialization : No mod files found");
        return framework::kStartNothingToLoad;
      }
      for (const std::string& name : found) modFiles.push_back(sources.modDirectory + "/" + name);
    } else {
      SplitFileName split;
      if (!splitModFilePath(modFilePath, split)) {
        errors.report(kBuildStep, kErrorTitle, MessageIcon::Error,
                      textf("Error at the Modloader initialization : the mod file path \"%s\" "
                            "is not a directory, a file name and an extension",
                            modFilePath));
        return framework::kStartNothingToLoad;
      }
      // A path without a directory is looked up in the mod directory. For example, "start.mod"
      // with "/opt/mods" becomes "/opt/mods/start.mod".
      const std::string directory =
          split.directory.empty() ? sources.modDirectory : split.directory;
      // Name and extension are used as a wildcard pattern, so a single path may match several
      // files.
      const std::vector<std::string> found =
          matchingFiles(directory, split.name + "." + split.extension);
      // Both zero matches and several matches are refused.
      if (found.size() != 1) {
        errors.report(kBuildStep, kErrorTitle, MessageIcon::Error,
                      "Error at the Modloader initialization : the return number differs from "
                      "the considering number");
        return framework::kStartNothingToLoad;
      }
      modFiles.push_back(directory + "/" + found.front());
    }

    const int collected = collectFromFiles(modFiles, sources.loadedNames, errors, names);
    if (collected > 0) return framework::kStartOk;
    if (collected == 0) {
      errors.report(kBuildStep, kWarningTitle, MessageIcon::Warning,
                    "Warning: All found mod files are already loaded");
    } else {
      // This branch covers a failed open or read; the details are already in the trace, so only a
      // warning is shown.
      errors.report(kBuildStep, kWarningTitle, MessageIcon::Warning,
                    modFilePath == nullptr
                        ? "Error: An error occurs during the \"DllArrayBuild\" function"
                        : "An error occurs during the \"DllArrayBuild\" function");
    }
    return framework::kStartNothingToLoad;
  } catch (const std::bad_alloc&) {
    errors.report(kBuildStep, kErrorTitle, MessageIcon::Error,
                  "Error at the Modloader initialization : Memory allocation error");
    // modFiles and names may be partly filled when this is returned.
    return framework::kStartOutOfMemory;
  }
}

}  // namespace zor::modloader
