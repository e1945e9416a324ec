#pragma once
// A fixture folder holding a copy of modloader.so, test modules and mod
// files, and a runner that drives that copy in a child process: every
// scenario gets a process of its own, so loader state, libraries left loaded
// on purpose and an exit of the process stay inside it.
#include <functional>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "zor/framework/modloader_api.h"

namespace zor::test {

// The loader's exports as bound from one loaded copy.
struct LoaderApi {
  InitFromModFileFn initFromModFile = nullptr;
  ModuleInitFn init = nullptr;
  GetModuleMethodFn getModuleMethod = nullptr;
  SetPopupErrorFn setPopupError = nullptr;
  SetFunctionTraceFn setFunctionTrace = nullptr;
  ModuleCloseFn close = nullptr;
  DllAddFileTypeFn addFileType = nullptr;
  DllDeleteFileTypeFn deleteFileType = nullptr;
  DllAddFilePathFn addFilePath = nullptr;
  DllClearFilePathFn clearFilePath = nullptr;
  DllGetFilePathFn getFilePath = nullptr;
  DllTraceLogNameFn traceLogName = nullptr;
  DllTraceLogTimeFn traceLogTime = nullptr;
  DllTraceLogParamFn traceLogParam = nullptr;
};

struct ChildRun {
  int exitCode = -1;  // 128 + signal number when the child was killed
  int pid = 0;
  std::vector<long> values;  // what the scenario recorded, in order
  std::string errorOutput;   // the child's standard error
};

// `record` keeps a value for the test at once, so values recorded before an
// exit of the process inside the loader survive it.
using Recorder = std::function<void(long value)>;
using Scenario = std::function<void(LoaderApi& api, const Recorder& record)>;

class LoaderSandbox {
 public:
  // Installs modloader.so in `loaderFolder` (relative to the sandbox root).
  explicit LoaderSandbox(const std::string& loaderFolder = "");

  // Copies a test module (or uiprogress.so) beside the loader, under its
  // own file name or under `installedAs`.
  void installModule(const std::string& fileName, const std::string& installedAs = "");
  // Writes `relative` (folders made as needed) with `content`.
  void write(const std::string& relative, const std::string& content) const;
  std::string path(const std::string& relative) const;
  const std::string& loaderFolder() const { return loaderFolder_; }

  ChildRun run(const Scenario& scenario) const;

  // The error trace file of `run` beside the loader ("" when absent).
  std::string errorTrace(const ChildRun& run) const;
  // "<module> <call>" lines recorded by the test modules.
  std::string events() const;

 private:
  TempDir root_;
  std::string loaderFolder_;
};

}  // namespace zor::test
