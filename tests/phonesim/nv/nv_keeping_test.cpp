// NXP5209 phones keep their calibration across a download in mode "USB"
// with RetainNV: zorcli with the build's framework, nvstore.so and
// modstarter.so, against phonesim's NXP5209 phones, all run as programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"
#include "temp_dir.h"

namespace zor::test {
namespace {

namespace fs = std::filesystem;

// These tests build a phone image once in SetUp, then write ZORCfg.ini and each phone's
// calibration images into the home folder, then run download. Download starts phonesim in the
// background with that calibration and runs zorcli against it. The tests compare what phonesim
// recorded under received/ with the images written beforehand, and they list the Backup folder.
// Settings and calibration must exist before download runs, because phonesim and zorcli both start
// inside it.
constexpr const char* kProduction = "NXP5209-LOT01";
// The three sections that every phone is given and checked on. sizeOf gives each one's length.
constexpr uint8_t kSections[] = {0, 18, 19};

// Section 0 is 6864 bytes and section 18 is 24. Any other value, which here is only 19, is 132.
size_t sizeOf(uint8_t section) {
  return section == 0 ? 6864 : section == 18 ? 24 : 132;
}

// A checked section image (checksum in byte 0, version 1, size, signature)
// whose bytes differ from phone to phone; section 18 carries the product
// digits packed as the station packs them, unless `digitsElsewhere`.
std::string sectionImage(uint8_t section, int phone, bool digitsElsewhere = false) {
  std::string image(sizeOf(section), '\0');
  // Filler from byte 8 on mixes in the phone number, so that phone 1 and phone 2 get different
  // bytes and a mix-up between phones would show.
  for (size_t i = 8; i < image.size(); ++i)
    image[i] = static_cast<char>(i * 13 + section * 7 + phone * 31);
  image[1] = 1;
  // Bytes 2-3 hold the size low byte first; for example 6864 = 0x1AD0 gives byte 2 = 0xD0 and byte
  // 3 = 0x1A.
  image[2] = static_cast<char>(image.size() & 0xFF);
  image[3] = static_cast<char>(image.size() >> 8);
  const uint32_t signature = 0x31323334;
  std::memcpy(image.data() + 4, &signature, 4);
  // The seven packed digit bytes overwrite bytes 8-14 before the checksum is taken, so the sum
  // covers them. With digitsElsewhere those bytes keep their filler.
  if (section == 18 && !digitsElsewhere) {
    const unsigned char packed[] = {0x35, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12};
    std::memcpy(image.data() + 8, packed, sizeof packed);
  }
  // An 8-bit sum of bytes 1 to the end that wraps modulo 256 and lands in byte 0. It must be taken
  // last, after every other byte is set.
  uint8_t sum = 0;
  for (size_t i = 1; i < image.size(); ++i) sum = static_cast<uint8_t>(sum + image[i]);
  image[0] = static_cast<char>(sum);
  return image;
}

class NvKeeping : public ::testing::Test {
 protected:
  std::string env() const {
    return "ZOR_HOME='" + home_.path().string() + "' ZOR_SERIALCOMM='" + home_.file("serialcomm") +
           "' ";
  }
  // One 64 KiB image.bin serves every download in the test.
  void SetUp() override {
    ASSERT_EQ(runProgram(home_.path().string(), env(), PHONESIM_PATH,
                         "--make-image image.bin --platform 0 --mode usb --image-kib 64")
                  .exitCode,
              0);
  }
  void settings(int retainNv) {
    writeFile(home_.file("ZORCfg.ini"),
              "[ImageDownload]\nRetainNV=" + std::to_string(retainNv) + "\n[ZOR]\nLevel=0\n");
  }
  // The calibration the phones start with, phone by phone.
  void calibration(int phones, bool digitsElsewhere = false) {
    for (int phone = 1; phone <= phones; ++phone) {
      fs::create_directories(home_.file("calibration/phone" + std::to_string(phone)));
      for (uint8_t section : kSections)
        writeFile(home_.file("calibration/phone" + std::to_string(phone) + "/section-" +
                             std::to_string(section) + ".bin"),
                  sectionImage(section, phone, digitsElsewhere));
    }
  }
  // Downloads `phones` phones at once; the phones' record afterwards.
  ProgramRun download(int phones, const std::string& knobs = "") {
    // The phonesim program is stopped after zorcli returns, so each call starts fresh phones and a
    // fresh record.
    BackgroundProgram sim(home_.path().string(), env(), PHONESIM_PATH,
                          "--phones " + std::to_string(phones) +
                              " --platform 0 --mode usb --calibration calibration"
                              " --record received " +
                              knobs,
                          home_.file("phonesim.out"));
    // EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_TRUE(sim.waitForOutput("ready")) << sim.output();
    ProgramRun run = runProgram(home_.path().string(), env(), ZORCLI_PATH,
                                "download --image image.bin --mode usb --type ap+modem --rows " +
                                    std::to_string(phones) + " --once --timeout 240");
    sim.stop();
    return run;
  }
  std::string keptSection(int phone, uint8_t section) const {
    return readFile(home_.file("received/phone" + std::to_string(phone) + "/section-" +
                               std::to_string(section) + ".bin"));
  }
  std::vector<std::string> backupFiles(const std::string& folder) const {
    std::vector<std::string> extensions;
    std::error_code error;
    // The error_code overload makes a missing folder give an empty list instead of throwing.
    // Sorting makes the comparison independent of directory order.
    for (const auto& entry : fs::directory_iterator(home_.file("Backup/" + folder), error))
      extensions.push_back(entry.path().extension().string());
    std::sort(extensions.begin(), extensions.end());
    return extensions;
  }

  TempDir home_;
};

TEST_F(NvKeeping, APhoneKeepsItsCalibrationByteForByte) {
  settings(1);
  calibration(1);
  const ProgramRun run = download(1);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  for (uint8_t section : kSections)
    EXPECT_EQ(keptSection(1, section), sectionImage(section, 1)) << "section " << int(section);
  EXPECT_EQ(backupFiles(kProduction), (std::vector<std::string>{".ime", ".pat", ".rad"}));
}

TEST_F(NvKeeping, WithoutRetainNvTheDownloadErasesIt) {
  settings(0);
  calibration(1);
  const ProgramRun run = download(1);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // The loss check proves that comparing kept and written sections can fail at all.
  EXPECT_NE(keptSection(1, 0), sectionImage(0, 1)) << "the check above can see a loss";
  EXPECT_FALSE(fs::exists(home_.file("Backup")));
}

// Whatever the boot ROM cannot give comes through the test process; with an
// invalid product-digit block section 18 keeps its bytes 8-14 as read.
TEST_F(NvKeeping, BlocksTheBootRomCannotGiveStillKeepTheirSections) {
  const char* knobs[] = {"--nv-block 1:digits:invalid", "--nv-block 1:section0:invalid",
                         "--nv-block 1:section19:missing"};
  settings(1);
  // No packed digits are written, so section 18 keeps its filler at bytes 8-14 and can be compared
  // byte for byte.
  calibration(1, true);
  for (const char* knob : knobs) {
    SCOPED_TRACE(knob);
    const ProgramRun run = download(1, knob);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(keptSection(1, 0), sectionImage(0, 1));
    EXPECT_EQ(keptSection(1, 19), sectionImage(19, 1));
    // Only the invalid-digits run checks section 18.
    if (std::string(knob).find("digits") != std::string::npos) {
      EXPECT_EQ(keptSection(1, 18), sectionImage(18, 1, true));
    }
  }
}

TEST_F(NvKeeping, FourPhonesAtOnceAllKeepTheirs) {
  settings(1);
  calibration(4);
  const ProgramRun run = download(4);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  for (int phone = 1; phone <= 4; ++phone)
    for (uint8_t section : kSections)
      EXPECT_EQ(keptSection(phone, section), sectionImage(section, phone))
          << "phone " << phone << " section " << int(section);
  // Four phones times three files each, all in the one production folder.
  EXPECT_EQ(backupFiles(kProduction).size(), 12u);
}

TEST_F(NvKeeping, ABackupFolderThatCannotBeMadeFallsBackToOthers) {
  settings(1);
  calibration(1);
  fs::create_directories(home_.file("Backup"));
  // A plain file takes the production folder's name, so that folder cannot be created there.
  writeFile(home_.file(std::string("Backup/") + kProduction), "a file, not a folder");
  const ProgramRun run = download(1);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(backupFiles("others"), (std::vector<std::string>{".ime", ".pat", ".rad"}));
  EXPECT_EQ(keptSection(1, 0), sectionImage(0, 1));
}

}  // namespace
}  // namespace zor::test
