#pragma once
// The test framework of the build's program directory, started in the test
// process exactly as a host starts it (the loader's Init, then testmain's
// dv11_13InitVyrVar), once per test program; and simulated phones running
// their test process on pseudo-terminals of a temporary device map.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "temp_device_map.h"
#include "test_process_phone.h"
#include "zor/framework/modloader_api.h"
#include "zor/framework/msglink.h"
#include "zor/framework/testmain.h"
#include "zor/platform/dynlib.h"

namespace zor::test {

class StationFramework {
 public:
  static StationFramework& instance() {
    static StationFramework* framework = new StationFramework;  // lives to the end
    return *framework;
  }

  template <typename Fn>
  Fn bind(const char* module, const char* function) {
    return reinterpret_cast<Fn>(getModuleMethod_(module, function));
  }

 private:
  StationFramework() {
    if (!loader_.load(ZOR_MODLOADER_PATH)) {
      ADD_FAILURE() << loader_.lastError();
      std::abort();
    }
    getModuleMethod_ = loader_.function<GetModuleMethodFn>("GetModuleMethod");
    const int started = loader_.function<ModuleInitFn>("Init")(nullptr);
    if (started != 0) {
      ADD_FAILURE() << "the framework does not start: " << started;
      std::abort();
    }
    bind<Dv11InitVyrVarFn>("testmain", "dv11_13InitVyrVar")();
  }

  TempDeviceMap map_;  // before any port is plugged or opened
  platform::DynamicLibrary loader_;
  GetModuleMethodFn getModuleMethod_ = nullptr;
};

// A phone on a port of its own, and the calling thread's link to it.
class PhoneOnLink {
 public:
  explicit PhoneOnLink(sim::TestProcessConfig process = {}, sim::TestProcessFaults faults = {}) {
    static std::atomic<int> nextPort{60};
    sim::TestProcessPhoneConfig config;
    config.portName = "COM" + std::to_string(nextPort++);
    config.definitionsDir = ZOR_INTERDEP_DIR;
    config.process = process;
    config.faults = faults;
    phone_ = std::make_unique<sim::TestProcessPhone>(config);
    EXPECT_EQ(phone_->start(), 0);
    opened_ = framework().bind<HML3_6OpenComPortFn>("msglink", "HML3_6OpenComPort")(
        hmlPortName(config.portName), 0, 1);
    EXPECT_EQ(opened_, 0u);
  }
  ~PhoneOnLink() { framework().bind<HML3_1CloseFn>("msglink", "HML3_1Close")(); }

  sim::TestProcessPhone& phone() { return *phone_; }
  static StationFramework& framework() { return StationFramework::instance(); }

 private:
  std::unique_ptr<sim::TestProcessPhone> phone_;
  uint32_t opened_ = 1;
};

inline constexpr uint32_t kTimeoutMs = 3000;

}  // namespace zor::test
