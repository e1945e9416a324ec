// msgdesc.so started by the real module loader from a program directory
// laid out as a station's: the loader's DllProcessInit call reads the
// definition files from config/interdep/, and other modules bind the
// exports by name. A process of its own, so the loader and msgdesc load
// fresh from the copies.
#include <gtest/gtest.h>

#include <filesystem>

#include "temp_dir.h"
#include "zor/framework/modloader_api.h"
#include "zor/framework/msgdesc.h"
#include "zor/platform/dynlib.h"

namespace zor::test {
namespace {

namespace fs = std::filesystem;

TEST(MsgDescLoaderTest, StartsFromTheProgramDirectoryUnderTheLoader) {
  TempDir dir;
  for (const char* library : {ZOR_MODLOADER_PATH, ZOR_MSGDESC_PATH, ZOR_TOP_PATH}) {
    fs::copy_file(library, dir.path() / fs::path(library).filename());
  }
  fs::create_directories(dir.path() / "config/interdep");
  for (const char* file : {"symbol.def", "symbol.top"}) {
    fs::copy_file(fs::path(ZOR_DEFINITIONS_DIR) / file, dir.path() / "config/interdep" / file);
  }
  writeFile(dir.file("station.mod"), "modloader.so\nmsgdesc.so\n");

  platform::DynamicLibrary loader;
  ASSERT_TRUE(loader.load(dir.file("modloader.so"))) << loader.lastError();
  auto initFromModFile = loader.function<InitFromModFileFn>("InitFromModFile");
  auto getModuleMethod = loader.function<GetModuleMethodFn>("GetModuleMethod");
  auto close = loader.function<ModuleCloseFn>("Close");
  ASSERT_EQ(initFromModFile(0, nullptr), 0u);

  auto getProcess = reinterpret_cast<dvg2_02GetProcessValueFn>(
      getModuleMethod("msgdesc", "dvg2_02GetProcessValue"));
  uint16_t process = 0;
  ASSERT_EQ(getProcess("PROCESS_PC", &process), 0u);
  EXPECT_EQ(process, 1);
  auto alloc =
      reinterpret_cast<dvg2_18StructAllocFn>(getModuleMethod("msgdesc", "dvg2_18StructAlloc"));
  auto setNumber = reinterpret_cast<dvg2_21SetNumFieldValueToStructFn>(
      getModuleMethod("msgdesc", "dvg2_21SetNumFieldValueToStruct"));
  auto release =
      reinterpret_cast<dvg2_24StructFreeFn>(getModuleMethod("msgdesc", "dvg2_24StructFree"));
  void* ping = nullptr;
  ASSERT_EQ(alloc("t_vyrtop_GenericPcSc", &ping), 0u);
  EXPECT_EQ(setNumber("t_vyrtop_GenericPcSc", ping, "v_Command", 47606), 0u);
  EXPECT_EQ(static_cast<uint8_t*>(ping)[8] | static_cast<uint8_t*>(ping)[9] << 8, 47606);
  release(ping);
  close();
  EXPECT_TRUE(fs::exists(dir.path() / "config/interdep/top_msg.txt"));
  EXPECT_TRUE(fs::exists(dir.path() / "config/interdep/pcembind.log"));
}

}  // namespace
}  // namespace zor::test
