/*
 * Starts the two helpers by path under directory_ through platform::runProcess and reports only
 * whether each could be started, not how it ended.
 */
#include "merge/merge_helpers.h"

#include "zor/platform/process.h"

namespace zor {

bool ProgramDirectoryHelpers::runDdrPack(const std::string& argument, int& errorCode) {
  auto run = platform::runProcess(directory_ + "/ddrpack", {argument});
  errorCode = run.startError;
  return run.started;
}

bool ProgramDirectoryHelpers::runLogoConverter(const std::string& rawPath,
                                               const std::string& bitmapPath) {
  auto run = platform::runProcess(directory_ + "/logoconv", {rawPath, "0", "0", bitmapPath});
  return run.started;
}

}  // namespace zor
