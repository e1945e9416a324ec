/*
 * Checks a program directory before the loader sees it: the loader file, a mod file, each listed
 * module file, the required modules and the definition files, with every gap gathered into one
 * message. It then binds the loader's four exports, starts it and reads msgdesc's initialised
 * flag; start adds testmain's dv11_13InitVyrVar. method resolves an export only after finding its
 * name among the module file's own exported symbols, read once a path. The destructor undoes the
 * start in reverse: dv11_20ExitVyrVar only if InitVyrVar ran, then the loader's Close.
 */
#include "framework_host.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "elf_exports.h"
#include "zor/framework/testmain.h"
#include "zor/platform/system.h"

namespace zor::framework {
namespace {

namespace fs = std::filesystem;

bool isFile(const std::string& path) {
  // A directory of the same name fails S_ISREG and so counts as missing.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The mod file line rules of the loader, as far as a name is concerned.
std::optional<std::string> modFileEntry(std::string line) {
  // A CRLF line loses its carriage return; only spaces, not tabs, are trimmed at the front.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  line.erase(0, first);
  // line[0] exists here because a non-space character was found.
  if (line[0] == '#' || line.rfind("//", 0) == 0) return std::nullopt;
  // Everything from a form feed on is dropped, so "  msgdesc.so\f x" yields "msgdesc.so".
  if (size_t formFeed = line.find('\f'); formFeed != std::string::npos) line.resize(formFeed);
  return line.empty() ? std::nullopt : std::optional<std::string>(line);
}

std::string moduleNameOf(const std::string& fileName) {
  std::string name = fs::path(fileName).filename().string();
  // "lib/msgdesc.so" gives "msgdesc"; a name that is only ".so" is kept whole.
  if (name.size() > 3 && name.ends_with(".so")) name.resize(name.size() - 3);
  return name;
}

constexpr const char* kRequiredModules[] = {"msgdesc.so", "msglink.so", "testcore.so",
                                            "testmain.so", "paramdata.so"};
constexpr const char* kDefinitionFiles[] = {"config/interdep/symbol.def",
                                            "config/interdep/symbol.top"};
constexpr const char* kHint =
    "build the framework (cmake --build build) or set ZOR_PROGRAMS to the station's programs "
    "directory";

}  // namespace

std::vector<std::string> listedModules(const std::string& directory) {
  std::vector<fs::path> modFiles;
  std::error_code error;
  // The error_code form turns an unreadable directory into no mod files rather than an exception,
  // and load then reports that no mod file was found.
  for (const auto& entry : fs::directory_iterator(directory, error))
    if (entry.path().extension() == ".mod") modFiles.push_back(entry.path());
  // Sorting by path gives the loader's order of mod files by name.
  std::sort(modFiles.begin(), modFiles.end());
  std::vector<std::string> names;
  for (const fs::path& modFile : modFiles) {
    std::ifstream in(modFile);
    for (std::string line; std::getline(in, line);) {
      auto name = modFileEntry(line);
      // A name listed again, in the same or a later file, keeps its first place.
      if (name && std::find(names.begin(), names.end(), *name) == names.end())
        names.push_back(*name);
    }
  }
  return names;
}

FrameworkHost::~FrameworkHost() {
  if (close_ != nullptr) {
    // The exit export is bound here as well, but called only when start ran dv11_13InitVyrVar.
    if (auto exit = bind<Dv11ExitVyrVarFn>("testmain", "dv11_20ExitVyrVar");
        exit != nullptr && initVyrVarRan_)
      exit();
    close_();
  }
}

bool FrameworkHost::start(const std::string& programDirectory, StartFailure& failure) {
  if (!load(programDirectory, failure)) return false;
  auto initVyrVar = bind<Dv11InitVyrVarFn>("testmain", "dv11_13InitVyrVar");
  if (initVyrVar == nullptr) {
    failure.message = "testmain.so has no dv11_13InitVyrVar; " + std::string(kHint);
    return false;
  }
  initVyrVar();
  initVyrVarRan_ = true;
  return true;
}

bool FrameworkHost::load(const std::string& programDirectory, StartFailure& failure) {
  directory_ = programDirectory;
  const std::string loaderPath = directory_ + "/modloader.so";
  if (!isFile(loaderPath)) {
    failure.message = "framework files missing: no modloader.so in " + directory_ + "; " + kHint;
    return false;
  }
  modules_ = listedModules(directory_);
  if (modules_.empty()) {
    failure.message =
        "framework files missing: no mod file (*.mod) in " + directory_ + "; " + kHint;
    return false;
  }
  std::string missing;
  auto note = [&missing](const std::string& what) {
    missing += (missing.empty() ? "" : ", ") + what;
  };
  for (const std::string& module : modules_) {
    // Names containing a slash are taken as paths and not checked here.
    if (module.find('/') == std::string::npos && !isFile(directory_ + "/" + module)) note(module);
  }
  for (const char* required : kRequiredModules) {
    // The match is on the whole listed string, so a required module listed with a directory in
    // front is reported as not in any mod file.
    if (std::find(modules_.begin(), modules_.end(), required) == modules_.end())
      note(std::string(required) + " (not in any mod file)");
  }
  for (const char* definition : kDefinitionFiles) {
    if (!isFile(directory_ + "/" + definition)) note(definition);
  }
  if (!missing.empty()) {
    failure.message = "framework files missing in " + directory_ + ": " + missing + "; " + kHint;
    return false;
  }

  if (!loader_.load(loaderPath)) {
    failure.message = "the module loader does not load: " + loader_.lastError();
    return false;
  }
  auto init = loader_.function<ModuleInitFn>("Init");
  auto setPopup = loader_.function<SetPopupErrorFn>("SetPopupError");
  getModuleMethod_ = loader_.function<GetModuleMethodFn>("GetModuleMethod");
  auto close = loader_.function<ModuleCloseFn>("Close");
  if (init == nullptr || setPopup == nullptr || getModuleMethod_ == nullptr || close == nullptr) {
    failure.message = loaderPath + " is not the framework's module loader";
    return false;
  }
  // No screen: the loader's boxes go to standard error, where the operator
  // of a command line looks.
  setPopup(1);
  if (const int result = init(nullptr); result != 0) {
    failure.message = "the framework does not start (loader result " + std::to_string(result) +
                      "); see " + directory_ + "/ModLoaderErrorTrace" +
                      std::to_string(platform::processId()) + ".txt";
    // close_ stays null on this path, so the destructor does not close the loader a second time.
    close();
    return false;
  }
  // Set only once Init has succeeded, so the destructor closes only a started loader.
  close_ = close;

  // msgdesc reads the definition files in its start; a malformed one leaves
  // it uninitialised, and the type reader's trace says where.
  if (auto* initialised =
          static_cast<const int32_t*>(method("msgdesc", "v_vadedov_PcEmbIsInitialized"));
      initialised != nullptr && *initialised == 0) {
    // The last non-empty line of the type reader's trace is quoted as the place of the fault.
    std::ifstream trace(directory_ + "/config/interdep/top_msg.txt");
    std::string line, last;
    while (std::getline(trace, line))
      if (!line.empty()) last = line;
    failure.message = "the definition files in " + directory_ + "/config/interdep do not load" +
                      (last.empty() ? std::string() : ": " + last) +
                      "; correct the file at that line and start again";
    return false;
  }
  return true;
}

void* FrameworkHost::method(const char* module, const char* function) {
  // With no loader yet bound, or a null argument, the answer is null without a lookup.
  if (getModuleMethod_ == nullptr || module == nullptr || function == nullptr) return nullptr;
  for (const std::string& listed : modules_) {
    // The first listed module whose file stem equals `module` is the one searched; any later match
    // is never looked at.
    if (moduleNameOf(listed) != module) continue;
    const std::string path =
        listed.find('/') == std::string::npos ? directory_ + "/" + listed : listed;
    auto known = exportsByPath_.find(path);
    // A file that cannot be read caches an empty list, so every later lookup in it is null without
    // reading it again.
    if (known == exportsByPath_.end())
      known = exportsByPath_.emplace(path, exportedNames(path).value_or(std::vector<std::string>{}))
                  .first;
    if (!std::binary_search(known->second.begin(), known->second.end(), std::string(function)))
      return nullptr;
    return getModuleMethod_(module, function);
  }
  // A module no mod file lists gives null.
  return nullptr;
}

}  // namespace zor::framework
