/*
 * Drives the built zorcli binary through the shell for the check, version and download commands.
 * Each run uses a fresh temporary folder. The run's stdout, stderr and exit code are captured into
 * files and read back, and the tests compare them with exact text. Images are written with
 * ImageBuilder, and settings are written as ZORCfg.ini in the same folder, which is also ZOR_HOME
 * unless a test changes zorHome_.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/build_version.h"
#include "image/entry_types.h"
#include "image/platform.h"
#include "image_builder.h"
#include "temp_dir.h"

namespace zor {
namespace {

using test::ImageBuilder;

struct CliRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs zorcli with ZOR_HOME set to the test's own folder.
class ZorcliCheck : public ::testing::Test {
 protected:
  CliRun zorcli(const std::string& arguments) {
    // The exit status goes to code.txt, so system() itself returns 0 even when zorcli fails, and
    // the real code is read back from the file.
    std::string command = "cd '" + home_.path().string() + "' && ZOR_HOME='" + zorHome_ +
                          "' '" ZORCLI_PATH "' " + arguments +
                          " >out.txt 2>err.txt; echo $? >code.txt";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    CliRun run;
    run.exitCode = std::atoi(test::readFile(home_.file("code.txt")).c_str());
    run.out = test::readFile(home_.file("out.txt"));
    run.err = test::readFile(home_.file("err.txt"));
    return run;
  }
  void write(const std::string& name, const ImageBuilder& image) {
    image.writeTo(home_.file(name));
  }

  test::TempDir home_;
  // home_ is declared before this member and is therefore built first, so its path is ready here.
  std::string zorHome_ = home_.path().string();
};

ImageBuilder fullImage() {
  return ImageBuilder()
      .entry(kEntryRamInit, 10)
      .entry(kEntryUsbLoad, 20)
      .entry(kEntryXldr, 100)
      .entry(kEntryCpLoad, 1000)
      .platform(kPlatformQc6085)
      .version("1.2.300.4");
}

// boot bytes are 10 + 20 = 30 from the RAM-init and USB-load entries, and modem bytes are 100 +
// 1000 = 1100 from the XLDR and CP-load entries.
TEST_F(ZorcliCheck, PrintsPlatformVersionAndTotals) {
  write("full.bin", fullImage());
  auto run = zorcli("check full.bin");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "platform: 2 EVDO 1X(QC6085)\n"
            "version: 1.2.300.4\n"
            "boot bytes: 30\n"
            "modem bytes: 1100\n");
  // check must leave no settings content behind in the folder.
  EXPECT_FALSE(test::readFile(home_.file("ZORCfg.ini")).size()) << "nothing written back";
}

TEST_F(ZorcliCheck, DownloadTypeComesFromTheSettingsUnlessGiven) {
  write("full.bin", fullImage());
  test::writeFile(home_.file("ZORCfg.ini"), "[ImageDownload]\nDownloadType=1\n");
  // DownloadType=1 counts only the 1000-byte CP-load entry. The --type option overrides the
  // setting: AP counts the 100-byte XLDR entry, and ap+modem counts both.
  EXPECT_NE(zorcli("check full.bin").out.find("modem bytes: 1000\n"), std::string::npos);
  EXPECT_NE(zorcli("check full.bin --type AP").out.find("modem bytes: 100\n"), std::string::npos);
  EXPECT_NE(zorcli("check full.bin --type ap+modem").out.find("modem bytes: 1100\n"),
            std::string::npos);
}

TEST_F(ZorcliCheck, ImageWithoutPlatformGetsANoteAndTheGivenPlatform) {
  write("legacy.bin", ImageBuilder().legacy().entry(kEntryXldr, 64));
  const std::pair<std::string, std::string> cases[] = {
      {"", "platform: 0 GSM/EGPRS(NXP5209)\n"},
      {" --platform 3", "platform: 3 Dual GSM/GPRS(SC6600)\n"},
  };
  // rfind(x, 0) == 0 means the output starts with x: with no option, platform 0 is used after the
  // note.
  for (const auto& [option, line] : cases) {
    auto run = zorcli("check legacy.bin" + option);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(
        run.out.rfind(
            "note: The platform of the image file is unknown, please select a platform!\n" + line,
            0),
        0u)
        << run.out;
  }
  // A modem loader that is not the NXP5209 one names the platform family.
  write("family.bin", ImageBuilder().legacy().entry(kEntryCpLoad, 100));
  // Here the platform is -2 and names the family, without a single chip.
  EXPECT_EQ(
      zorcli("check family.bin")
          .out.rfind("platform: -2 CDMA 1X(QC6020)/ EVDO 1X(QC6085)/ Dual GSM/GPRS(SC6600)\n", 0),
      0u);
}

TEST_F(ZorcliCheck, RefusedImagesExitWithOne) {
  // Flipping the last byte breaks the image, so check refuses it as incorrect.
  auto flipped = fullImage().bytes();
  flipped.back() ^= 0xFF;
  ImageBuilder::writeImage(home_.file("flipped.bin"), flipped);
  write("noboot.bin", ImageBuilder().entry(kEntryCp, 8));
  const std::pair<std::string, std::string> cases[] = {
      {"check flipped.bin", "refused: The image file is incorrect!\n"},
      {"check noboot.bin --mode com+usb",
       "refused: The image file is not matching of the download mode!\n"},
      {"check noboot.bin --mode USB+USB",
       "refused: The image file is not matching of the download mode!\n"},
  };
  // Both mode spellings are accepted as modes, since the exit code is 1 and not 2, and both are
  // refused for an image that has only a CP entry.
  for (const auto& [arguments, out] : cases) {
    auto run = zorcli(arguments);
    EXPECT_EQ(run.exitCode, 1) << arguments;
    EXPECT_EQ(run.out, out) << arguments;
  }
  auto missing = zorcli("check missing.bin");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.out.rfind("refused: cannot open missing.bin", 0), 0u) << missing.out;
}

TEST_F(ZorcliCheck, UsageErrorsExitWithTwo) {
  write("full.bin", fullImage());
  // The cases are: no command, no file, an unknown mode or type, platforms 5 and -1, and an
  // unknown command.
  for (const char* arguments :
       {"", "check", "check full.bin --mode serial", "check full.bin --type both",
        "check full.bin --platform 5", "check full.bin --platform -1", "frobnicate"}) {
    auto run = zorcli(arguments);
    EXPECT_EQ(run.exitCode, 2) << arguments;
    EXPECT_FALSE(run.err.empty()) << arguments;
  }
}

TEST_F(ZorcliCheck, VersionNamesTheBuildAndItsRevision) {
  const CliRun run = zorcli("--version");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, versionLine("zorcli") + "\n");
  EXPECT_NE(run.out.find(" 1.1.1.02 (revision "), std::string::npos) << run.out;
}

TEST_F(ZorcliCheck, DownloadRefusesADataDirectoryItCannotWrite) {
  // The working folder stays home_, and only ZOR_HOME points at a folder that does not exist. The
  // last check shows that download does not create that folder.
  zorHome_ = home_.file("absent");
  const CliRun run = zorcli("download --once --image nothing.bin");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "zorcli download: The data directory " + zorHome_ +
                         " does not exist: the settings (ZORCfg.ini) and the run log (ZORLog.txt) "
                         "cannot be kept. Create it (installing the zor package does) or set "
                         "ZOR_HOME to a folder you can write in.\n");
  EXPECT_FALSE(std::filesystem::exists(zorHome_));
}

}  // namespace
}  // namespace zor
