/*
 * Checks the platform system helpers. The data and programs directories come from ZOR_HOME and
 * ZOR_PROGRAMS, or else from the executable's folder. checkDirectory classifies a path and reports
 * its group. systemTime returns calendar fields, and DynamicLibrary loads a library and binds
 * symbols. ScopedEnv sets a variable only for its enclosing block.
 */
#include "zor/platform/system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "temp_dir.h"
#include "zor/platform/dynlib.h"

namespace zor::platform {
namespace {

TEST(StationDirectories, EachFollowsItsVariableElseTheExecutable) {
  auto exe = executablePath();
  ASSERT_FALSE(exe.empty());
  // The executable's path up to its last slash, which both directories fall back to.
  const std::string exeDir = exe.substr(0, exe.rfind('/'));
  {
    // A set variable is used with trailing slashes removed, so "/opt/station//" becomes
    // "/opt/station". An empty variable falls back to exeDir.
    test::ScopedEnv home("ZOR_HOME", "/var/lib/station/");
    test::ScopedEnv programs("ZOR_PROGRAMS", "");
    EXPECT_EQ(dataDirectory(), "/var/lib/station");
    EXPECT_EQ(programsDirectory(), exeDir);
  }
  {
    test::ScopedEnv home("ZOR_HOME", "");
    test::ScopedEnv programs("ZOR_PROGRAMS", "/opt/station//");
    EXPECT_EQ(dataDirectory(), exeDir);
    EXPECT_EQ(programsDirectory(), "/opt/station");
  }
}

TEST(StationDirectories, CheckTellsWhetherFilesCanBeWritten) {
  test::TempDir dir;
  test::writeFile(dir.file("file"), "x");
  EXPECT_EQ(checkDirectory(dir.path().string()).access, DirectoryAccess::kWritable);
  EXPECT_FALSE(checkDirectory(dir.path().string()).group.empty());
  EXPECT_EQ(checkDirectory(dir.file("absent")).access, DirectoryAccess::kMissing);
  EXPECT_EQ(checkDirectory(dir.file("file")).access, DirectoryAccess::kNotADirectory);
  std::filesystem::create_directory(dir.file("locked"));
  std::filesystem::permissions(
      dir.file("locked"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Root may write anywhere: the read-only case needs an ordinary user.
  if (::geteuid() != 0) {
    EXPECT_EQ(checkDirectory(dir.file("locked")).access, DirectoryAccess::kReadOnly);
  }
  std::filesystem::permissions(dir.file("locked"), std::filesystem::perms::owner_all);
}

TEST(Clock, LocalAndSystemTimeAreCalendarRecords) {
  auto utc = systemTime();
  // Only ranges are checked, since the actual time is not known in advance.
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
  // Maps the address of the bound cos back to the same file the library reports as loaded.
  EXPECT_EQ(moduleFileContaining(reinterpret_cast<const void*>(cosine)), lib.fileName());
  lib.unload();
  EXPECT_FALSE(lib.isLoaded());
  // After unload, every lookup returns null.
  EXPECT_EQ(lib.symbol("cos"), nullptr);
}

TEST(DynamicLibrary, MissingLibraryReportsTheLoadersMessage) {
  DynamicLibrary lib;
  EXPECT_FALSE(lib.load("no-such-module.so"));
  // lastError carries the loader's own message, which names the missing file.
  EXPECT_NE(lib.lastError().find("no-such-module.so"), std::string::npos);
}

}  // namespace
}  // namespace zor::platform
