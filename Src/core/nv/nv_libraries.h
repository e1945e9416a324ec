#pragma once
// The two outside libraries the NV keeper works through, bound at run time
// from the programs directory: nvstore.so (NV blocks and the production text
// read in the boot ROM) and modstarter.so (starts the test framework and
// resolves its functions by module and function name).
#include <memory>
#include <string>

#include "zor/framework/modstarter.h"
#include "zor/framework/nvstore.h"
#include "zor/platform/dynlib.h"

namespace zor::nv {

// What the keeper calls. Tests may fill it with functions of their own.
struct NvLibraryCalls {
  // nvstore: non-zero when the call did its work.
  InitNVCommFn initNvComm = nullptr;
  ReadProductionParamFn readProductionParam = nullptr;
  ReadNVParamFn readNvParam = nullptr;
  CloseNVCommFn closeNvComm = nullptr;
  // modstarter: the framework is started once per caller and stopped once
  // per caller; the resolver is read afresh at every call, since it is only
  // set once the framework runs.
  StartFrameworkFn startFramework = nullptr;  // 0 when the framework did not start
  StopFrameworkFn stopFramework = nullptr;
  FrameworkResolverFn* frameworkResolver = nullptr;

  // Address of `function` of a framework module, or null (also when no
  // resolver is there).
  void* resolve(const char* module, const char* function) const;
};

class NvLibraries {
 public:
  // Whether both libraries lie in `programsDirectory`.
  static bool present(const std::string& programsDirectory);
  // Loads both and binds their entries; null with `why` filled when a
  // library or an entry is missing.
  static std::shared_ptr<NvLibraries> load(const std::string& programsDirectory,
                                           std::string* why = nullptr);

  const NvLibraryCalls& calls() const { return calls_; }

 private:
  platform::DynamicLibrary nvstore_;
  platform::DynamicLibrary modstarter_;
  NvLibraryCalls calls_;
};

}  // namespace zor::nv
