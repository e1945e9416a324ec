// The phonesim program's NXP5209 phones with their NV data, as a station's
// scripts run them: the calibration they start with, the knobs, and what
// the record says they hold at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program_run.h"
#include "temp_dir.h"

namespace zor::test {
namespace {

using Bytes = std::string;  // the files' bytes

// Each test gets a fresh TempDir that serves as the programs' home, the place of their serial
// device map and the directory their records go to.
class Nxp5209NvCli : public ::testing::Test {
 protected:
  // Gives the environment prefix for runProgram and BackgroundProgram: ZOR_HOME points at the
  // temporary home and ZOR_SERIALCOMM at its "serialcomm" map. Both values are single-quoted so
  // the shell keeps a path with spaces whole.
  std::string env() const {
    return "ZOR_HOME='" + home_.path().string() + "' ZOR_SERIALCOMM='" + home_.file("serialcomm") +
           "'";
  }
  // Reads one recorded NV section of one phone; phones count from 1, so recorded(1, 19) reads
  // rec/phone1/section-19.bin under the home.
  Bytes recorded(int phone, int section) const {
    return readFile(home_.file("rec/phone" + std::to_string(phone) + "/section-" +
                               std::to_string(section) + ".bin"));
  }

  TempDir home_;
};

TEST_F(Nxp5209NvCli, PhonesStartWithTheGivenCalibrationAndADownloadWithoutRetainNvErasesIt) {
  std::filesystem::create_directories(home_.path() / "cal");
  // Section 19 is given as 132 bytes of 0x42, so the recording can be compared byte for byte with
  // what the cal directory held.
  const Bytes given(132, '\x42');
  writeFile(home_.file("cal/section-19.bin"), given);
  ASSERT_EQ(runProgram(home_.path().string(), env(), PHONESIM_PATH,
                       "--make-image image.bin --platform 0 --mode usb --image-kib 64")
                .exitCode,
            0);
  {
    // The braces end this phonesim run before the checks, so the records of both phones have been
    // written by the time they are read.
    BackgroundProgram phones(home_.path().string(), env(), PHONESIM_PATH,
                             "--platform 0 --mode usb --phones 2 --calibration cal --record rec",
                             home_.file("phonesim.out"));
    ASSERT_TRUE(phones.waitForOutput("ready"));
    phones.stop();
  }
  EXPECT_EQ(recorded(1, 19), given);
  EXPECT_EQ(recorded(2, 19), given);
  // Section 0 is not in the cal directory, so each phone fills it itself: it must be 6864 bytes
  // and differ between the two phones.
  EXPECT_EQ(recorded(1, 0).size(), 6864u);
  EXPECT_NE(recorded(1, 0), recorded(2, 0)) << "each phone its own calibration";

  // RetainNV=0 under [ImageDownload] is the setting that makes the download erase NV. This second
  // phonesim gets no --calibration and records into the same rec directory.
  writeFile(home_.file("ZORCfg.ini"), "[ImageDownload]\nRetainNV=0\n");
  BackgroundProgram phones(home_.path().string(), env(), PHONESIM_PATH,
                           "--platform 0 --mode usb --phones 1 --record rec",
                           home_.file("phonesim2.out"));
  ASSERT_TRUE(phones.waitForOutput("ready"));
  const auto download = runProgram(home_.path().string(), env(), ZORCLI_PATH,
                                   "download --image image.bin --mode usb --rows 1 --once "
                                   "--timeout 60");
  phones.stop();
  EXPECT_EQ(download.exitCode, 0) << download.err;
  // After the download, section 18 of phone 1 must read as 24 bytes of 0xFF.
  EXPECT_EQ(recorded(1, 18), Bytes(24, '\xFF')) << "the erase took it";
}

TEST_F(Nxp5209NvCli, AMalformedKnobIsRefused) {
  // Each knob is malformed in its own way. The program must exit nonzero, and its error text must
  // name the option that was given.
  for (const char* knob :
       {"--nv-block 1:section7:invalid", "--nv-block 1:digits:broken", "--product-digits 12345"}) {
    SCOPED_TRACE(knob);
    const auto run = runProgram(home_.path().string(), env(), PHONESIM_PATH,
                                std::string("--platform 0 --mode usb ") + knob);
    EXPECT_NE(run.exitCode, 0);
    // knob[2] is the first letter after "--": 'n' for both --nv-block knobs and 'p' for
    // --product-digits, so this picks the option name expected in the error.
    EXPECT_NE(run.err.find(knob[2] == 'n' ? "nv-block" : "product-digits"), std::string::npos)
        << run.err;
  }
}

}  // namespace
}  // namespace zor::test
