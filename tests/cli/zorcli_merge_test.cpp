/*
 * Runs zorcli merge in a temporary folder that serves as both the working folder and ZOR_HOME,
 * with symlinks to the built ddrpack and logoconv helpers. Component paths are built up line by
 * line in an [ImageMerge] settings section, and they reach zorcli only after writeSettings. The
 * output image is read back with parseMergedImageHeader and with zorcli check. The merge argument
 * is a comma-separated line whose fifth field is the platform.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../standins/logoconv/bitmap_fixture.h"
#include "image/entry_types.h"
#include "image/image_check.h"
#include "image/merged_image.h"
#include "image/platform.h"
#include "temp_dir.h"

namespace zor {
namespace {

namespace fs = std::filesystem;

struct CliRun {
  std::string out;
  std::string err;
  int exitCode = -1;
};

// zorcli merge in a program directory of its own, with the real ddrpack and
// logoconv from the build beside it.
class ZorcliMerge : public ::testing::Test {
 protected:
  ZorcliMerge() {
    // The helpers are taken from the directory that holds the zorcli under test.
    const fs::path built = fs::path(ZORCLI_PATH).parent_path();
    for (const char* helper : {"ddrpack", "logoconv"}) {
      fs::create_symlink(built / helper, home_.path() / helper);
    }
  }
  CliRun zorcli(const std::string& arguments) {
    const std::string home = home_.path().string();
    std::string command = "cd '" + home + "' && ZOR_HOME='" + home + "' '" ZORCLI_PATH "' " +
                          arguments + " >out.txt 2>err.txt; echo $? >code.txt";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    // The fields are given in the declared order: out, err, then exitCode.
    return CliRun{test::readFile(home_.file("out.txt")), test::readFile(home_.file("err.txt")),
                  std::atoi(test::readFile(home_.file("code.txt")).c_str())};
  }
  // Lines collect in settings_ and are not written until writeSettings is called.
  void setting(const std::string& line) { settings_ += line + "\n"; }
  void writeSettings() { test::writeFile(home_.file("ZORCfg.ini"), settings_); }

  test::TempDir home_;
  std::string settings_ = "[ImageMerge]\n";
};

TEST_F(ZorcliMerge, MergesWithTheHelpersAndInjectsTheConvertedLogo) {
  // A 1 x 1 red logo and a FLASH file of exactly the logo pages, no old logo.
  auto bitmap = test::makeBitmap(1, 1, 24, {{0x00, 0x00, 0xFF}});
  test::writeFile(home_.file("logo.bmp"), std::string(bitmap.begin(), bitmap.end()));
  test::writeFile(home_.file("flash.nb0"), std::string(1024 * 2056, '\0'));
  test::writeFile(home_.file("ram.nb0"), std::string(40, 'r'));
  test::writeFile(home_.file("usb.nb0"), std::string(30, 'u'));
  test::writeFile(home_.file("xldr.nb0"), std::string(50, 'x'));
  test::writeFile(home_.file("ipl.nb0"), std::string(60, 'i'));
  setting("FilePath[0]=" + home_.file("ram.nb0"));
  setting("FilePath[1]=" + home_.file("usb.nb0"));
  setting("FilePath[2]=" + home_.file("xldr.nb0"));
  setting("FilePath[3]=" + home_.file("ipl.nb0"));
  setting("FilePath[4]=" + home_.file("logo.bmp"));
  setting("FilePath[5]=" + home_.file("flash.nb0"));
  setting("FileAddress[5]=0x300000");
  writeSettings();

  // The fifth field, 1, is the platform that check reports below as "1 CDMA 1X(QC6020)". The
  // fourth field, extra, reaches ddrpack after the RAM and XLDR paths.
  auto run = zorcli("merge '1.2.3.4,1,out.bin,extra,1,'");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "merge: Merge successfully.\n");
  EXPECT_NE(
      run.out.find("ddrpack: " + home_.file("ram.nb0") + "," + home_.file("xldr.nb0") + ",extra,"),
      std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("子进程已经退出... \n"), std::string::npos);
  EXPECT_EQ(test::readFile(home_.file("logo.raw")), std::string("\x02\0\0\0\x00\xF8", 6));

  std::string image = test::readFile(home_.file("out.bin"));
  auto parsed = parseMergedImageHeader(
      std::span(reinterpret_cast<const uint8_t*>(image.data()), image.size()), image.size());
  ASSERT_TRUE(parsed.header);
  const auto& entries = parsed.header->entries;
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(parsed.header->info.headerLength, 220u + 6 * 16);
  EXPECT_EQ(entries[2].size, 50u + 2048);
  EXPECT_EQ(entries[4].type, kEntryFlash);
  EXPECT_EQ(entries[4].loadAddress, 0x300000u);
  // The logo, then the old flash data after its 4-byte length word, then
  // the first page's spare bytes.
  EXPECT_EQ(image.substr(entries[4].offset, 8), std::string("\x02\0\0\0\x00\xF8\0\0", 8));
  EXPECT_EQ(image.substr(entries[4].offset + 2048, 8), std::string(8, '\xFF'));

  // The merged file must pass zorcli's own check, with the version and platform from the merge
  // line.
  auto check = zorcli("check out.bin");
  EXPECT_EQ(check.exitCode, 0) << check.out;
  EXPECT_NE(check.out.find("platform: 1 CDMA 1X(QC6020)"), std::string::npos);
  EXPECT_NE(check.out.find("version: 1.2.3.4"), std::string::npos);
}

TEST_F(ZorcliMerge, AFailedMergeExitsOneAndSaysSoOnStandardError) {
  // No settings file, so no component row: nothing to merge.
  auto run = zorcli("merge '1.2.3.4,1,out.bin,,2,'");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "message: No component is checked to merge!\n"
            "merge failed: no component row is checked: nothing to merge\n");
  EXPECT_FALSE(fs::exists(home_.file("out.bin")));

  // Now one component row exists, but the output's folder is missing, so the failure comes at file
  // creation.
  setting("FilePath[8]=" + home_.file("cp.bin"));
  writeSettings();
  test::writeFile(home_.file("cp.bin"), "cp");
  run = zorcli("merge '1.2.3.4,0,missing/out.bin,,1,'");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("message: Fail to merge the files!\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("merge failed: cannot create"), std::string::npos) << run.err;

  // No platform on the line and none stored: nobody can be asked.
  run = zorcli("merge '1.2.3.4,0,out.bin,,'");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "merge failed: no platform: give it as the fifth field or set Platform\n");
  EXPECT_FALSE(fs::exists(home_.file("out.bin")));
}

}  // namespace
}  // namespace zor
