// The test configuration ini helpers: module lists, time-outs, paths.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "temp_dir.h"
#include "testcore_library.h"
#include "zor/framework/testcore.h"

namespace zor::test {
namespace {

using framework::TestModuleRecord;
using RecordsFn = int32_t (*)(const char*, const char*, TestModuleRecord*, int32_t);
using CountFn = int32_t (*)(const char*, const char*, int32_t*);
using TimeOutInitFn = int32_t (*)(const char*, const char*, const char*, int32_t, int32_t*);
using TimeOutFn = int32_t (*)(const char*, const char*, const char*, int32_t*);

// Module_2 is missing, so counting stops at 2 and Module_3 is never read.
TEST(TestConfigurationIni, ModuleListFillsTheRecordsUpToTheFirstMissingValue) {
  TempDir dir;
  const std::string ini = dir.file("menu.ini");
  writeFile(ini,
            "[MODULES]\nModule_0=ADC\nModule_1=SIM\nModule_3=never read\n"
            "[ADC]\nDll_Name=adctest.so\nMenu_Order=2\n"
            "[SIM]\nMenu_Order=1\n");
  // The count starts at -1 to prove the function writes it.
  int32_t count = -1;
  ASSERT_EQ(testcore<CountFn>("dv04_19CountNumberSectionInIniFile")(ini.c_str(), "MODULES", &count),
            0);
  EXPECT_EQ(count, 2);

  TestModuleRecord records[2];
  // The records are zeroed so that any field the calls leave unwritten reads as empty.
  std::memset(records, 0, sizeof records);
  ASSERT_EQ(testcore<RecordsFn>("dv04_16GetSectionName")(ini.c_str(), "MODULES", records, count),
            0);
  // For this call the second argument is the default library, used for SIM, whose section has no
  // Dll_Name.
  ASSERT_EQ(testcore<RecordsFn>("dv04_17GetDllName")(ini.c_str(), "default.so", records, count), 0);
  // Each record's menu order is read from Menu_Order in its own section.
  ASSERT_EQ(testcore<RecordsFn>("dv04_18GetOrderMenu")(ini.c_str(), "MODULES", records, count), 0);
  EXPECT_STREQ(records[0].key, "Module_0");
  EXPECT_STREQ(records[0].section, "ADC");
  EXPECT_STREQ(records[0].library, "adctest.so");
  EXPECT_EQ(records[0].menuOrder, 2);
  EXPECT_STREQ(records[1].section, "SIM");
  EXPECT_STREQ(records[1].library, "default.so") << "the caller's default";
  EXPECT_EQ(records[1].menuOrder, 1);

  // A file that does not exist returns 0 and sets the count to 0.
  EXPECT_EQ(testcore<CountFn>("dv04_19CountNumberSectionInIniFile")(dir.file("none.ini").c_str(),
                                                                    "MODULES", &count),
            0);
  EXPECT_EQ(count, 0);
}

// DEFAULT_TO=100 is taken over the fallback 5000, and later calls depend on that kept default, so
// the init must come first.
TEST(TestConfigurationIni, DataTimeOutDefaultsToTwentyTimesTheKeptDefault) {
  TempDir dir;
  const std::string ini = dir.file("timeouts.ini");
  writeFile(ini, "[TO]\nDEFAULT_TO=100\nCMD_TO=300\n");
  int32_t value = 0;
  ASSERT_EQ(testcore<TimeOutInitFn>("dv04_23InitDefaultTimeOut")(ini.c_str(), "TO", "DEFAULT_TO",
                                                                 5000, &value),
            0);
  EXPECT_EQ(value, 100);
  auto getTimeOut = testcore<TimeOutFn>("dv04_24GetTimeOut");
  // A missing DATA_TO gives 20 × 100 = 2000, a missing OTHER_TO gives the default 100, and CMD_TO
  // gives its own 300.
  ASSERT_EQ(getTimeOut(ini.c_str(), "TO", "DATA_TO", &value), 0);
  EXPECT_EQ(value, 2000);
  ASSERT_EQ(getTimeOut(ini.c_str(), "TO", "OTHER_TO", &value), 0);
  EXPECT_EQ(value, 100);
  ASSERT_EQ(getTimeOut(ini.c_str(), "TO", "CMD_TO", &value), 0);
  EXPECT_EQ(value, 300);
}

TEST(TestConfigurationIni, IntegersAreWrittenAndReadBackAndStringsAreCut) {
  TempDir dir;
  const std::string ini = dir.file("values.ini");
  using WriteIntFn = int32_t (*)(const char*, const char*, const char*, int32_t);
  using ReadIntFn = int32_t (*)(const char*, const char*, const char*, int32_t, int32_t*);
  using StrnFn =
      int32_t (*)(const char*, const char*, const char*, const char*, int32_t, char*, int32_t*);
  // Writing -42 creates the file; reading it back ignores the fallback 7.
  ASSERT_EQ(testcore<WriteIntFn>("dv04_09WriteIntegerINIFile")(ini.c_str(), "S", "N", -42), 0);
  int32_t value = 0;
  ASSERT_EQ(testcore<ReadIntFn>("dv04_11ReadIntegerINIFile")(ini.c_str(), "S", "N", 7, &value), 0);
  EXPECT_EQ(value, -42);

  // The buffer is filled with 'x' to show what the read leaves untouched.
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  int32_t length = -1;
  // With size 5 the default is cut to 4 characters plus the terminator, so the length is 4 and
  // byte 5 keeps its 'x'.
  ASSERT_EQ(testcore<StrnFn>("dv04_14StrnReadINIFile")(ini.c_str(), "S", "missing",
                                                       "a-long-default", 5, buffer, &length),
            0);
  EXPECT_STREQ(buffer, "a-lo");
  EXPECT_EQ(length, 4);
  EXPECT_EQ(buffer[5], 'x') << "nothing written past the given size";
}

TEST(TestConfigurationIni, IniPathIsFormedUnderTheWorkingDirectory) {
  TempDir dir;
  // InWorkingDirectory changes the working directory for the test's scope.
  InWorkingDirectory inside(dir.path().string());
  using PathFn = int32_t (*)(int32_t, int32_t, char*, uint8_t);
  auto getPath = testcore<PathFn>("dv04_12GetFileNameINIFile");
  // The name buffer is both input and output: "Radio" goes in and the full path comes back in it.
  char name[774] = "Radio";
  // The last argument 1 puts the file under Datas/IniFile, and 0 under Datas, with ".ini"
  // appended.
  ASSERT_EQ(getPath(0, 0, name, 1), 0);
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(std::string(name), cwd + "/Datas/IniFile/Radio.ini");
  char plain[774] = "Radio";
  ASSERT_EQ(getPath(0, 0, plain, 0), 0);
  EXPECT_EQ(std::string(plain), cwd + "/Datas/Radio.ini");
}

}  // namespace
}  // namespace zor::test

namespace zor::test {
namespace {

TEST(TestConfigurationIni, IdentificationStampInItsSection) {
  TempDir dir;
  InWorkingDirectory inside(dir.path().string());
  // The stamp goes into the ini file that the path rule above gives for "Radio" under
  // Datas/IniFile.
  std::filesystem::create_directories("Datas/IniFile");
  writeFile("Datas/IniFile/Radio.ini", "[RADIO]\nBand=900\n");
  using StampFn = int32_t (*)(const char*, int32_t);
  // A [INI_FILE_ID] section with PRD_ID, USER_ID and MODIFICATION_DATE entries is added, and the
  // file's existing text is kept.
  ASSERT_EQ(testcore<StampFn>("dv04_07ChgProductIdentifInINIFile")("Radio", 0), 0);
  const std::string text = readFile("Datas/IniFile/Radio.ini");
  EXPECT_NE(text.find("[RADIO]\nBand=900\n"), std::string::npos) << "the rest is kept";
  EXPECT_NE(text.find("[INI_FILE_ID]"), std::string::npos) << text;
  // No testmain in this process: the driver version words read as 0.
  EXPECT_NE(text.find("PRD_ID=0"), std::string::npos) << text;
  EXPECT_NE(text.find("USER_ID="), std::string::npos);
  EXPECT_NE(text.find("MODIFICATION_DATE="), std::string::npos);
}

// 0xFFFF is the help event; a missing document returns 2 and nothing is opened.
TEST(Help, AMissingDocumentIsNotOpenedAndOtherEventsAreIgnored) {
  TempDir dir;
  InWorkingDirectory inside(dir.path().string());
  using HelpFn = int32_t (*)(int32_t, const char*, const char*, int32_t);
  auto help = testcore<HelpFn>("dv03_02HelpDisplay");
  EXPECT_EQ(help(0xFFFF, "AcroRd32.exe", "NoSuchManual", 0), 2) << "the shell's file-not-found";
  // Event 4 is not a help event, so the call returns 0 and does nothing.
  EXPECT_EQ(help(4, "AcroRd32.exe", "NoSuchManual", 0), 0) << "not a help event";
  using TopicFn = int32_t (*)(int32_t);
  // Topic 45 returns 1, and topic 44, which has no document, returns 0.
  EXPECT_EQ(testcore<TopicFn>("dv03_04CallHelpDisplay")(45), 1);
  EXPECT_EQ(testcore<TopicFn>("dv03_04CallHelpDisplay")(44), 0) << "a topic without a document";
}

}  // namespace
}  // namespace zor::test
