/*
 * Builds the station's keeper factory. nvstore.so and modstarter.so are loaded at most once, here,
 * and every keeper the factory makes works through that one loaded set.
 */
#include "nv/station_nv_keepers.h"

#include "log/run_log.h"
#include "nv/framework_nv_keeper.h"
#include "nv/nv_libraries.h"
#include "zor/platform/system.h"

namespace zor::nv {

std::function<std::unique_ptr<NvKeeper>()> stationNvKeepers() {
  const std::string programs = platform::programsDirectory();
  std::shared_ptr<const NvLibraries> libraries;
  if (NvLibraries::present(programs)) {
    std::string why;
    libraries = NvLibraries::load(programs, &why);
    if (!libraries)
      ZOR_LOG(kUnitVCommDownload, kLogError, "NV data cannot be kept: %s", why.c_str());
  }
  // The lambda's copy of the shared pointer keeps the libraries loaded for as long as the factory
  // exists.
  return [libraries]() -> std::unique_ptr<NvKeeper> {
    if (!libraries) return std::make_unique<NoNvKeeper>();
    return std::make_unique<FrameworkNvKeeper>(libraries, platform::dataDirectory());
  };
}

}  // namespace zor::nv
