#pragma once
// The process-wide state of the module loader and the operations behind its
// exports. Starts and Close run on the thread that drives the framework;
// GetModuleMethod may be called from any thread while neither runs.
#include <cstdint>
#include <string>
#include <vector>

#include "error_trace.h"
#include "file_types.h"
#include "function_trace.h"
#include "module_table.h"
#include "progress_display.h"
#include "trace_log.h"

namespace zor::modloader {

class Loader {
 public:
  // `getModuleMethod` is the exported binder handed to every module's Init;
  // its address also locates the loader's own library.
  explicit Loader(GetModuleMethodFn getModuleMethod);

  uint32_t initFromModFile(const char* modFilePath);
  // Never returns when the binding is impossible.
  void* getModuleMethod(const char* module, const char* function);
  void close();
  uint8_t setFunctionTrace(uint8_t mode, const char* text);

  ErrorTrace& errors() { return errors_; }
  FileTypeTable& fileTypes() { return fileTypes_; }
  TraceLog& traceLog() { return traceLog_; }

 private:
  // Ends a failed start: progress away, trace log closed. `code`, or 2 when
  // the trace log cannot be closed.
  uint32_t abandonStart(uint32_t code);
  std::string errorTracePath() const;
  // An installed loader lies in a tree the operator cannot write: trace
  // files go to the station's data directory when $ZOR_HOME names one, and
  // to `fallback` (a folder of the loader's tree) otherwise.
  static std::string traceDirectory(const std::string& fallback);
  // Directory of file type "FILE_TYPE_MOD", or "" when it cannot be found.
  std::string modDirectory();

  GetModuleMethodFn getModuleMethod_;
  std::string loaderPath_;
  std::string loaderDirectory_;
  ErrorTrace errors_;
  FunctionTrace functionTrace_;
  FileTypeTable fileTypes_;
  TraceLog traceLog_;
  ProgressDisplay progress_;
  ModuleTable modules_;
  std::vector<std::string> loadedNames_;
  std::vector<std::string> modFiles_;
};

}  // namespace zor::modloader
