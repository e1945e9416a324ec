// modstarter.so as the download tool meets it: loaded by path, its three
// entries bound by name, the framework of the programs directory started once
// for many workers.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "temp_dir.h"
#include "zor/framework/modstarter.h"
#include "zor/platform/dynlib.h"

namespace zor::test {
namespace {

class ModStarter : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library_.load(ZOR_MODSTARTER_PATH)) << library_.lastError();
    start_ = library_.function<StartFrameworkFn>(framework::kStartFrameworkName);
    stop_ = library_.function<StopFrameworkFn>(framework::kStopFrameworkName);
    auto* cell =
        static_cast<FrameworkResolverFn*>(library_.symbol(framework::kFrameworkResolverName));
    ASSERT_TRUE(start_ && stop_ && cell);
    resolver_ = *cell;
    ASSERT_NE(resolver_, nullptr);
  }

  TempDir home_;
  ScopedEnv homeEnv_{"ZOR_HOME", home_.path().string()};
  ScopedEnv programs_{"ZOR_PROGRAMS", ZOR_PROGRAM_DIR};
  platform::DynamicLibrary library_;
  StartFrameworkFn start_ = nullptr;
  StopFrameworkFn stop_ = nullptr;
  FrameworkResolverFn resolver_ = nullptr;
};

TEST_F(ModStarter, WorkersShareOneFrameworkUntilTheLastStops) {
  EXPECT_EQ(resolver_("testmain", "dv11_13InitVyrVar"), nullptr) << "nothing before a start";

  // Four workers created at once, each starting the framework.
  std::vector<std::thread> workers;
  std::vector<int> started(4, -1);
  std::vector<void*> pings(4, nullptr);
  for (size_t i = 0; i < 4; ++i) {
    workers.emplace_back([&, i] {
      started[i] = start_();
      pings[i] = resolver_("testmain", "dv11_12TransmissionPing");
    });
  }
  for (auto& worker : workers) worker.join();
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(started[i], 1);
    ASSERT_NE(pings[i], nullptr);
    EXPECT_EQ(pings[i], pings[0]) << "one framework for all";
  }

  EXPECT_NE(resolver_("testmain", "dv11_13InitVyrVar"), nullptr);
  EXPECT_NE(resolver_("msglink", "HML3_6OpenComPort"), nullptr);
  EXPECT_NE(resolver_("paramdata", "dva1_11ReadAdjustedParameters"), nullptr);
  // What the loader would end the process for is null here.
  EXPECT_EQ(resolver_("testmain", "dv11_99NoSuchExport"), nullptr);
  EXPECT_EQ(resolver_("nosuchmodule", "Init"), nullptr);
  EXPECT_EQ(resolver_(nullptr, "Init"), nullptr);
  EXPECT_EQ(resolver_("testmain", nullptr), nullptr);

  for (int i = 0; i < 3; ++i) stop_();
  EXPECT_NE(resolver_("testmain", "dv11_13InitVyrVar"), nullptr) << "one worker still holds it";
  stop_();
  EXPECT_EQ(resolver_("testmain", "dv11_13InitVyrVar"), nullptr);
  stop_();  // one stop too many changes nothing

  // A later worker starts it afresh.
  ASSERT_EQ(start_(), 1);
  EXPECT_NE(resolver_("paramdata", "dva1_12WriteAdjustedParameters"), nullptr);
  stop_();
}

TEST_F(ModStarter, ProgramsDirectoryWithoutFrameworkStartsNothing) {
  TempDir empty;
  ScopedEnv programs("ZOR_PROGRAMS", empty.path().string());
  EXPECT_EQ(start_(), 0);
  EXPECT_EQ(resolver_("testmain", "dv11_13InitVyrVar"), nullptr);
  stop_();
}

}  // namespace
}  // namespace zor::test
