#pragma once
// The module table: one row per library of every start, in load order, and
// the frame calls made over it (loading and Init, version check, process
// initialisation, Close).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "error_trace.h"
#include "progress_display.h"
#include "zor/framework/modloader_api.h"
#include "zor/platform/dynlib.h"

namespace zor::modloader {

struct t_ModuleEntry {
  std::string path;  // full file name of the loaded library
  // Null for a row whose frame functions could not be bound or whose
  // ModuleName failed.
  std::unique_ptr<platform::DynamicLibrary> library;
  std::string name;  // from the module's ModuleName: the GetModuleMethod key
  uint32_t version = 0;
  uint32_t revision = 0;
  ModuleCloseFn close = nullptr;
  // The loader's own library: never closed nor unloaded by the loader. It
  // is the first row when the first mod file names it first, but any row
  // may be it, and none need be.
  bool isLoader = false;
};

// What a start hands to the frame calls of its libraries.
struct StartContext {
  ErrorTrace& errors;
  ProgressDisplay& progress;
  GetModuleMethodFn getModuleMethod;  // handed to every module's Init
  std::string loaderPath;             // the loader's own file, to skip its Init
  std::string loaderDirectory;        // searched last for a plain file name
};

class ModuleTable {
 public:
  ModuleTable() = default;
  ModuleTable(const ModuleTable&) = delete;
  ModuleTable& operator=(const ModuleTable&) = delete;

  // Loads `names` in order, resolves and calls each frame, and appends the
  // rows that are kept. 0, or 5 when memory runs out.
  uint32_t loadAndInitialize(const std::vector<std::string>& names, StartContext& context);
  // Every row, earlier starts included; problems are reported, never fatal.
  void checkVersions(ErrorTrace& errors);
  void processInitialize(ErrorTrace& errors);

  // Address of `function` in the first row named `module`, or null. The
  // second member is false when no row has that name.
  std::pair<void*, bool> bind(const char* module, const char* function) const;

  // Calls the Close of every row but the loader's, unloads their libraries
  // and empties the table. The loader's row is left alone.
  void closeAll();

  size_t size() const { return rows_.size(); }

 private:
  std::vector<t_ModuleEntry> rows_;
};

// Keeps `library` loaded for the life of the process: a module that was
// refused, or that is still in use after the table let go of it, must not
// be unmapped under code that may still run.
void keepLoaded(std::unique_ptr<platform::DynamicLibrary> library);

}  // namespace zor::modloader
