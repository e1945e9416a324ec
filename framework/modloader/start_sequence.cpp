/*
 * Builds the loader from the address of its getModuleMethod callback and runs one start.
 * initFromModFile checks that the loader's own library loads, opens the trace log, shows optional
 * progress and collects library names from a mod file. It then loads and initializes those modules
 * and records their names so later starts see them. errors_, progress_, traceLog_, modules_ and
 * loadedNames_ carry over between starts; each failure goes through abandonStart, and close()
 * releases what the starts built.
 */
#include "loader.h"

#include <new>

#include "mod_file_list.h"
#include "text_format.h"
#include "zor/platform/dynlib.h"
#include "zor/platform/system.h"

namespace zor::modloader {

namespace {

constexpr const char* kSelfFileName = "modloader.so";

// Keeps everything before the last '/': "/opt/x/modloader.so" gives "/opt/x", "/modloader.so"
// gives "/", and a bare name gives "".
std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

// The loader's path is the file holding the callback's code. errors_ is built from
// errorTracePath(), which reads loaderDirectory_, so loaderDirectory_ must be declared before
// errors_ in the class.
Loader::Loader(GetModuleMethodFn getModuleMethod)
    : getModuleMethod_(getModuleMethod),
      loaderPath_(platform::moduleFileContaining(reinterpret_cast<const void*>(getModuleMethod))),
      loaderDirectory_(directoryOf(loaderPath_)),
      errors_(errorTracePath()),
      fileTypes_(loaderDirectory_) {}

std::string Loader::errorTracePath() const {
  const std::string name = textf("ModLoaderErrorTrace%d.txt", platform::processId());
  const std::string directory = traceDirectory(loaderDirectory_);
  // With no directory the bare name stays relative to the working directory.
  return directory.empty() ? name : directory + "/" + name;
}

std::string Loader::traceDirectory(const std::string& fallback) {
  // Only whether ZOR_HOME is set and non-empty matters; its value is not used here.
  if (auto home = platform::environmentValue("ZOR_HOME"); home && !home->empty()) {
    return platform::dataDirectory();
  }
  return fallback;
}

std::string Loader::modDirectory() {
  std::string directory;
  if (fileTypes_.resolve("FILE_TYPE_MOD", directory) != 0) return {};
  return directory;
}

uint32_t Loader::abandonStart(uint32_t code) {
  progress_.end();
  progress_.unload();
  // A trace log that fails to close replaces any code with kStartLoaderNotLoadable.
  return traceLog_.close() ? code : framework::kStartLoaderNotLoadable;
}

uint32_t Loader::initFromModFile(const char* modFilePath) {
  {
    platform::DynamicLibrary self;
    if (!self.load(kSelfFileName)) return framework::kStartLoaderNotLoadable;
  }
  traceLog_.start();

  std::string libraryDirectory;
  // Without a FILE_TYPE_DLL directory the display stays unloaded, and its start, set and end calls
  // do nothing.
  if (fileTypes_.resolve("FILE_TYPE_DLL", libraryDirectory) == 0) progress_.load(libraryDirectory);
  progress_.start("Initialization of the ModLoader ...");

  errors_.startSession(errorTracePath());

  std::vector<std::string> names;
  const ModFileSources sources{modDirectory(), loadedNames_};
  uint32_t code = collectLibraryNames(modFilePath, sources, errors_, modFiles_, names);
  if (code != framework::kStartOk) {
    errors_.report("InitFromModFile", "MOD LOADER ERROR", MessageIcon::Error,
                   "Error: Error occur durring the DllArrayBuil");
    return abandonStart(code);
  }
  progress_.set(5);

  StartContext context{errors_, progress_, getModuleMethod_, loaderPath_, loaderDirectory_};
  code = modules_.loadAndInitialize(names, context);
  if (code != framework::kStartOk) {
    errors_.report("InitFromModFile", "MOD LOADER ERROR", MessageIcon::Error,
                   "Error occurs during the Load and Initialization of the detected Dll");
    return abandonStart(code);
  }

  uint32_t result = framework::kStartOk;
  // Names are recorded only after every module loaded. Running out of memory here still lets the
  // version check and initialization run, and only changes the returned code.
  try {
    loadedNames_.insert(loadedNames_.end(), names.begin(), names.end());
  } catch (const std::bad_alloc&) {
    result = framework::kStartOutOfMemory;
  }
  modules_.checkVersions(errors_);
  progress_.end();
  progress_.unload();
  modules_.processInitialize(errors_);
  return result;
}

void Loader::close() {
  modules_.closeAll();
  loadedNames_.clear();
  loadedNames_.shrink_to_fit();
  modFiles_.clear();
  modFiles_.shrink_to_fit();
  fileTypes_.release();
  traceLog_.close();
  if (progress_.isLoaded()) {
    progress_.end();
    progress_.unload();
  }
}

}  // namespace zor::modloader
