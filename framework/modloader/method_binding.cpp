#include "loader.h"

#include <cstdio>
#include <cstdlib>

#include "text_format.h"
#include "zor/platform/system.h"

namespace zor::modloader {

void* Loader::getModuleMethod(const char* module, const char* function) {
  if (module == nullptr) module = "";
  if (function == nullptr) function = "";
  if (functionTrace_.isOn()) functionTrace_.write(module, function);

  const auto [address, moduleFound] = modules_.bind(module, function);
  if (address != nullptr) return address;

  const std::string message =
      moduleFound
          ? textf(
                "SERIOUS ERROR.\n\nIt's mandatory to stop the application.\n\nFunction "
                "resolution error for \"%s\" function in \"%s\" module !\nIt is not possible "
                "to find this function.",
                function, module)
          : textf(
                "SERIOUS ERROR.\n\nIt's mandatory to stop the application.\n\nFunction "
                "resolution error : Can not find \"%s\" module for the resolution of the "
                "\"%s\" function.\nThe \"%s.so\" is not managed by the ModLoader!",
                module, function, module);
  errors_.report("GetModuleMethod", "MOD LOADER ERROR", MessageIcon::Error, message);
  close();
  // Other threads of the host may still run: ending without static
  // destructors keeps them from tearing down state under those threads and
  // guarantees the exit code.
  std::fflush(nullptr);
  std::_Exit(1);
}

uint8_t Loader::setFunctionTrace(uint8_t mode, const char* text) {
  if (mode == 1) {
    std::string directory = modDirectory();
    // Without a mod directory the trace goes beside the loader rather than
    // into the root of the file system.
    if (directory.empty()) directory = loaderDirectory_;
    directory = traceDirectory(directory);
    const std::string name = textf("ModLoaderFunctionTrace_%d.txt", platform::processId());
    functionTrace_.start(directory.empty() ? name : directory + "/" + name, text);
    return 1;
  }
  if (mode == 0) {
    functionTrace_.stop(text);
    return 0;
  }
  return functionTrace_.isOn() ? 1 : 0;
}

}  // namespace zor::modloader
