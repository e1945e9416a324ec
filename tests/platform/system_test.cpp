#include "zor/platform/system.h"

#include <gtest/gtest.h>

#include "temp_dir.h"
#include "zor/platform/dynlib.h"

namespace zor::platform {
namespace {

TEST(ProgramDirectory, FollowsZorHomeElseTheExecutable) {
  {
    test::ScopedEnv home("ZOR_HOME", "/opt/station/");
    EXPECT_EQ(programDirectory(), "/opt/station");
  }
  {
    test::ScopedEnv home("ZOR_HOME", "");
    auto exe = executablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(programDirectory() + "/platform_tests", exe);
  }
}

TEST(Clock, LocalAndSystemTimeAreCalendarRecords) {
  auto utc = systemTime();
  EXPECT_GE(utc.year, 2020);
  EXPECT_TRUE(utc.month >= 1 && utc.month <= 12);
  EXPECT_TRUE(utc.day >= 1 && utc.day <= 31);
  EXPECT_TRUE(utc.millisecond >= 0 && utc.millisecond < 1000);
  EXPECT_FALSE(localTimeText().empty());
}

TEST(DynamicLibrary, LoadsBindsNamesAndUnloads) {
  DynamicLibrary lib;
  ASSERT_TRUE(lib.load("libm.so.6")) << lib.lastError();
  auto cosine = lib.function<double (*)(double)>("cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(lib.symbol("no_such_function_here"), nullptr);
  // libm's handle also reaches the C library it depends on; that is not
  // libm's own export.
  EXPECT_EQ(lib.symbol("malloc"), nullptr);
  EXPECT_NE(lib.fileName().find("libm"), std::string::npos);
  EXPECT_EQ(moduleFileContaining(reinterpret_cast<const void*>(cosine)), lib.fileName());
  lib.unload();
  EXPECT_FALSE(lib.isLoaded());
  EXPECT_EQ(lib.symbol("cos"), nullptr);
}

TEST(DynamicLibrary, MissingLibraryReportsTheLoadersMessage) {
  DynamicLibrary lib;
  EXPECT_FALSE(lib.load("no-such-module.so"));
  EXPECT_NE(lib.lastError().find("no-such-module.so"), std::string::npos);
}

}  // namespace
}  // namespace zor::platform
