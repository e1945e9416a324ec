#pragma once
// The test framework started by a host: the loader's Init, then testmain's
// dv11_13InitVyrVar, after checking that the files it needs are in the
// program directory, so that a broken installation gets a sentence instead of
// an exit inside the loader. zortest and modstarter.so both start it here.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "zor/framework/modloader_api.h"
#include "zor/platform/dynlib.h"

namespace zor::framework {

// Why the framework did not start, in words for the operator.
struct StartFailure {
  std::string message;
};

class FrameworkHost {
 public:
  FrameworkHost() = default;
  ~FrameworkHost();
  FrameworkHost(const FrameworkHost&) = delete;
  FrameworkHost& operator=(const FrameworkHost&) = delete;

  // Loads and starts the framework of `programDirectory`; false with
  // `failure` filled when it cannot.
  bool start(const std::string& programDirectory, StartFailure& failure);
  // The loader's part of the start only (every module loaded and
  // initialised); dv11_13InitVyrVar is left to the caller.
  bool load(const std::string& programDirectory, StartFailure& failure);

  // Address of `function` in `module`. Checked first against the module's
  // file, so that a missing export is null here rather than the end of the
  // process in the loader. Not thread-safe: it caches what it read.
  void* method(const char* module, const char* function);
  template <typename Fn>
  Fn bind(const char* module, const char* function) {
    return reinterpret_cast<Fn>(method(module, function));
  }

  // The modules the mod files list, in load order (file names).
  const std::vector<std::string>& modules() const { return modules_; }
  const std::string& directory() const { return directory_; }

 private:
  std::string directory_;
  std::vector<std::string> modules_;
  std::map<std::string, std::vector<std::string>> exportsByPath_;  // read once a module
  platform::DynamicLibrary loader_;
  GetModuleMethodFn getModuleMethod_ = nullptr;
  ModuleCloseFn close_ = nullptr;
  bool initVyrVarRan_ = false;  // then the host ends it too
};

// The library file names listed by the *.mod files of `directory`, in the
// loader's order (files by name, lines in order, duplicates once).
std::vector<std::string> listedModules(const std::string& directory);

}  // namespace zor::framework
