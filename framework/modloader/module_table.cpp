#include "module_table.h"

#include <cstring>
#include <new>

#include "text_format.h"

namespace zor::modloader {

namespace {

constexpr const char* kLoadStep = "DllLoadAndInitializeDll";
constexpr const char* kErrorTitle = "MOD LOADER ERROR";
constexpr const char* kStatusTitle = "MOD LOADER STATUS";
constexpr const char* kSelfFileName = "modloader.so";

std::string resolutionError(const char* function, const std::string& path) {
  return textf("Error: Function resolution error for \"%s\" function in \"%s\" module !", function,
               path.c_str());
}

// How one library's load went.
enum class RowOutcome {
  Kept,               // a working module
  KeptWithoutHandle,  // listed, but not usable
  Dropped,            // not in the table
};

// Loads `fileName` as the system's dynamic loader finds it. The loader's run
// path already names its own folder; trying that folder last as well keeps
// modules beside the loader found when something stands between the loader
// and dlopen (a sanitizer's interceptor becomes the caller whose run path
// counts). On failure `reason` holds the system's first answer.
bool loadLibrary(platform::DynamicLibrary& library, const std::string& fileName,
                 const std::string& loaderDirectory, std::string& reason) {
  if (library.load(fileName)) return true;
  reason = library.lastError();
  if (fileName.find('/') != std::string::npos || loaderDirectory.empty()) return false;
  return library.load(loaderDirectory + "/" + fileName);
}

RowOutcome loadOne(const std::string& fileName, t_ModuleEntry& row, StartContext& context) {
  ErrorTrace& errors = context.errors;
  auto library = std::make_unique<platform::DynamicLibrary>();
  std::string reason;
  if (!loadLibrary(*library, fileName, context.loaderDirectory, reason)) {
    errors.report(kLoadStep, kStatusTitle, MessageIcon::Warning,
                  textf("Warning: Can not load the %s file", fileName.c_str()));
    // The message names the file only; the system's reason helps whoever
    // reads the trace on a station.
    errors.write(kLoadStep, "Reason: " + reason);
    return RowOutcome::Dropped;
  }
  row.path = library->fileName();

  // Rows that lose their handle keep the library mapped: its code may have
  // run already, and nothing may be left pointing into unmapped memory.
  auto keptWithoutHandle = [&](const std::string& message) {
    errors.report(kLoadStep, kErrorTitle, MessageIcon::Error, message);
    keepLoaded(std::move(library));
    return RowOutcome::KeptWithoutHandle;
  };

  auto moduleName = library->function<ModuleNameFn>("ModuleName");
  if (moduleName == nullptr) return keptWithoutHandle(resolutionError("ModuleName", row.path));

  char buffer[framework::kModLoaderLibraryNameBytes] = {};
  std::strncpy(buffer, fileName.c_str(), sizeof buffer - 1);
  const int named = moduleName(buffer);
  buffer[sizeof buffer - 1] = '\0';
  if (named != 0) {
    return keptWithoutHandle(textf("Error: \"%s\" Function return an error in \"%s\" module !",
                                   "ModuleName", row.path.c_str()));
  }
  if (std::strlen(buffer) >= static_cast<size_t>(framework::kModuleNameBytes)) {
    return keptWithoutHandle(
        textf("Error: The module name \"%s\" of the \"%s\" module does not fit in %d bytes !",
              buffer, row.path.c_str(), framework::kModuleNameBytes));
  }
  row.name = buffer;

  auto version = library->function<ModuleVersionFn>("Version");
  if (version == nullptr) return keptWithoutHandle(resolutionError("Version", row.path));
  row.version = version();
  auto revision = library->function<ModuleRevisionFn>("Revision");
  if (revision == nullptr) return keptWithoutHandle(resolutionError("Revision", row.path));
  row.revision = revision();
  row.close = library->function<ModuleCloseFn>("Close");
  if (row.close == nullptr) return keptWithoutHandle(resolutionError("Close", row.path));

  auto init = library->function<ModuleInitFn>("Init");
  if (init == nullptr) {
    return keptWithoutHandle(
        textf("Error: Function resolution error for  \"%s\" function in \"%s\" module !", "Init",
              row.path.c_str()));
  }
  // The loader's own Init would start the loader again from inside this
  // start; that is so whether the mod file names it plainly or by a path.
  const bool isLoader = fileName == kSelfFileName || row.path == context.loaderPath;
  row.isLoader = isLoader;
  if (!isLoader && init(context.getModuleMethod) != 0) {
    errors.report(
        kLoadStep, kStatusTitle, MessageIcon::Warning,
        textf("Error: The Init function return an error therefor the %s module could not be loaded",
              fileName.c_str()));
    keepLoaded(std::move(library));
    return RowOutcome::Dropped;
  }
  row.library = std::move(library);
  return RowOutcome::Kept;
}

}  // namespace

void keepLoaded(std::unique_ptr<platform::DynamicLibrary> library) {
  // Never destroyed, and reachable for leak checkers.
  static auto* parked = new std::vector<std::unique_ptr<platform::DynamicLibrary>>();
  if (library != nullptr && library->isLoaded()) parked->push_back(std::move(library));
}

uint32_t ModuleTable::loadAndInitialize(const std::vector<std::string>& names,
                                        StartContext& context) {
  std::vector<t_ModuleEntry> started;
  try {
    started.reserve(names.size() + 1);
  } catch (const std::bad_alloc&) {
    context.errors.report(kLoadStep, kErrorTitle, MessageIcon::Error,
                          "Error at the Modloader initialization : Memory allocation error");
    return framework::kStartOutOfMemory;
  }
  const size_t count = names.size();
  for (size_t i = 0; i < count; ++i) {
    context.progress.set(static_cast<int32_t>(i * 100 / count));
    t_ModuleEntry row;
    // A dropped row leaves no trace in the table: the next library takes
    // its place, also at the head of a start.
    if (loadOne(names[i], row, context) != RowOutcome::Dropped) started.push_back(std::move(row));
  }
  try {
    rows_.reserve(rows_.size() + started.size());
  } catch (const std::bad_alloc&) {
    context.errors.write(kLoadStep, "Error return by the realloc of pp_LoadedModFileTable.");
    for (auto& row : started) keepLoaded(std::move(row.library));
    return framework::kStartOutOfMemory;
  }
  for (auto& row : started) rows_.push_back(std::move(row));
  return framework::kStartOk;
}

void ModuleTable::checkVersions(ErrorTrace& errors) {
  constexpr const char* kStep = "DllVersionChecking";
  for (const t_ModuleEntry& row : rows_) {
    if (row.library == nullptr) {
      errors.report(kStep, kErrorTitle, MessageIcon::Error, "Initialization Error, NULL Pointeur");
      continue;
    }
    auto check = row.library->function<ModuleCheckVersDllFn>("CheckVersDll");
    if (check == nullptr) {
      errors.report(kStep, kStatusTitle, MessageIcon::Warning,
                    textf("Warning: Caution!!\nCan not Check the dll vesion dependency for\nthe "
                          "\"%s\" module !",
                          row.path.c_str()));
    } else if (check() != 0) {
      errors.report(kStep, kStatusTitle, MessageIcon::Warning,
                    "Error: Initialization Error during Dll Check vesion");
    }
  }
}

void ModuleTable::processInitialize(ErrorTrace& errors) {
  constexpr const char* kStep = "DllSpecificInitilization";
  for (const t_ModuleEntry& row : rows_) {
    ModuleDllProcessInitFn processInit =
        row.library != nullptr ? row.library->function<ModuleDllProcessInitFn>("DllProcessInit")
                               : nullptr;
    if (processInit == nullptr) {
      errors.report(kStep, kStatusTitle, MessageIcon::Warning,
                    textf("Error: Caution!!\nCan not launch the dll process initialization for\n"
                          "the \"%s\" module !",
                          row.path.c_str()));
      continue;
    }
    const int result = processInit();
    if (result != 0) {
      errors.report(kStep, kStatusTitle, MessageIcon::Warning,
                    textf("Error: Initialization Error during the Dll process initialization of "
                          "the \"%s\" module !\nThe return error value is %d.",
                          row.path.c_str(), result));
    }
  }
}

std::pair<void*, bool> ModuleTable::bind(const char* module, const char* function) const {
  for (const t_ModuleEntry& row : rows_) {
    if (row.name != module) continue;
    void* address = row.library != nullptr ? row.library->symbol(function) : nullptr;
    return {address, true};
  }
  return {nullptr, false};
}

void ModuleTable::closeAll() {
  // Not "every row but the first": when the first library of the first
  // start could not be loaded or refused to start, a module took row 0.
  for (const t_ModuleEntry& row : rows_) {
    if (!row.isLoader && row.close != nullptr) row.close();
  }
  for (t_ModuleEntry& row : rows_) {
    if (row.isLoader) {
      keepLoaded(std::move(row.library));
    } else if (row.library != nullptr) {
      row.library->unload();
    }
  }
  rows_.clear();
  rows_.shrink_to_fit();
}

}  // namespace zor::modloader
