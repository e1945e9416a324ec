#pragma once
// The NV keepers a station gives its modem workers: the framework's keeper
// when nvstore.so and modstarter.so lie in the programs directory, else the
// keeper that keeps nothing.
#include <functional>
#include <memory>

#include "comm/nv_keeper.h"

namespace zor::nv {

// Makes one keeper a call (one per worker). The libraries are loaded once,
// here; a station without them, or whose libraries do not load (logged),
// gets NoNvKeeper.
std::function<std::unique_ptr<NvKeeper>()> stationNvKeepers();

}  // namespace zor::nv
