/*
 * Exercises SettingsStore, which keeps DownloadOptions, OperatorSettings and FtmFlags in one ini
 * file. It reads and writes that file through the platform profile functions. Loads fill the
 * structs from the file or from built-in defaults, and saves write the structs back. The password
 * goes through scramblePassword and unscramblePassword and is refused when it would not load back.
 * settleUnknownOptions reports out-of-range values, or a file that cannot be read, and replaces
 * bad values with defaults. The tests also check that saves leave foreign sections and keys
 * untouched.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_dir.h"
#include "zor/platform/profile.h"

namespace zor {
namespace {

// With ZOR_HOME pointing at an empty folder there is no ZORCfg.ini yet, so every load below yields
// the defaults.
TEST(SettingsStore, FreshProgramDirectoryGivesTheBuiltInDefaults) {
  test::TempDir dir;
  test::ScopedEnv home("ZOR_HOME", dir.path().string());
  SettingsStore store = SettingsStore::inProgramDirectory();
  EXPECT_EQ(store.path(), dir.file("ZORCfg.ini"));

  DownloadOptions options;
  store.loadOptions(options);
  EXPECT_EQ(options.downloadMode, kModeUsb);
  EXPECT_EQ(options.comUsbNum, 8);
  EXPECT_EQ(options.autoRun, 1);
  EXPECT_EQ(options.autoPolling, 1);
  EXPECT_EQ(options.downloadType, kTypeApModem);
  EXPECT_EQ(options.image, "");
  EXPECT_EQ(options.customCom[0], "COM3");
  EXPECT_EQ(options.customCom[7], "COM10");

  OperatorSettings op;
  store.loadOperator(op);
  EXPECT_EQ(op.password, "tamburelo");
  EXPECT_EQ(op.user, 2);
  EXPECT_EQ(op.level, 2);
  EXPECT_EQ(op.platform, -1);

  FtmFlags flags;
  store.loadFtmFlags(flags);
  // Every FTM entry defaults to choice 1 and flag word 0.
  for (int i = 0; i < kFtmFlagCount; ++i) {
    EXPECT_EQ(flags.choice[i], 1);
    EXPECT_EQ(flags.flagWord[i], 0u);
  }
}

// Each saved value differs from its default, so a key that is not written or not read fails the
// comparison.
TEST(SettingsStore, EverySettingSurvivesASaveAndALoad) {
  test::TempDir dir;
  SettingsStore store(dir.file("ZORCfg.ini"));

  DownloadOptions saved;
  saved.downloadMode = kModeComUsb;
  saved.autoRun = 0;
  saved.autoPolling = 0;
  saved.downloadType = kTypeModem;
  saved.scanFlash = 1;
  saved.retainNV = 0;
  saved.verifyVer = 0;
  saved.writeVer = 0;
  saved.flashGps = 0;
  saved.setFTM = 1;
  saved.com1 = 1;
  saved.com2 = 1;
  saved.comUsbNum = 3;
  // The leading space and the inner space check that the path is stored without trimming.
  saved.image = " /srv/images/phone A.nb0";
  saved.runMode = 1;
  // An empty entry and a non-COM device path must both survive the round trip.
  saved.customCom = {"COM11", "COM12", "/dev/ttyUSB0", "", "COM3", "COM4", "COM5", "COM6"};
  store.saveOptions(saved);

  // The aggregate order is user, level, password, platform, as the checks below confirm.
  OperatorSettings op{0, 1, "n3w pass", 3};
  store.saveOperator(op);

  DownloadOptions loaded;
  store.loadOptions(loaded);
  EXPECT_EQ(loaded.downloadMode, saved.downloadMode);
  EXPECT_EQ(loaded.autoRun, saved.autoRun);
  EXPECT_EQ(loaded.autoPolling, saved.autoPolling);
  EXPECT_EQ(loaded.downloadType, saved.downloadType);
  EXPECT_EQ(loaded.scanFlash, saved.scanFlash);
  EXPECT_EQ(loaded.retainNV, saved.retainNV);
  EXPECT_EQ(loaded.verifyVer, saved.verifyVer);
  EXPECT_EQ(loaded.writeVer, saved.writeVer);
  EXPECT_EQ(loaded.flashGps, saved.flashGps);
  EXPECT_EQ(loaded.setFTM, saved.setFTM);
  EXPECT_EQ(loaded.com1, saved.com1);
  EXPECT_EQ(loaded.com2, saved.com2);
  EXPECT_EQ(loaded.comUsbNum, saved.comUsbNum);
  EXPECT_EQ(loaded.image, saved.image);
  EXPECT_EQ(loaded.runMode, saved.runMode);
  EXPECT_EQ(loaded.customCom, saved.customCom);

  OperatorSettings back;
  store.loadOperator(back);
  EXPECT_EQ(back.user, 0);
  EXPECT_EQ(back.level, 1);
  EXPECT_EQ(back.password, "n3w pass");
  EXPECT_EQ(back.platform, 3);

  // The stored file uses the documented sections, keys and number format.
  const std::string ini = store.path();
  // The stored number is the decimal text "3", not a binary form.
  EXPECT_EQ(platform::profileReadString(ini, "ImageDownload", "COMUSBNum", ""), "3");
  EXPECT_EQ(platform::profileReadString(ini, "CUSTOMOPTION", "CustomCOM[2]", ""), "/dev/ttyUSB0");
  EXPECT_EQ(platform::profileReadString(ini, "ZOR", "Platform", ""), "3");
}

// Each character takes two stored bytes, so the nine-character default becomes 18 bytes.
TEST(SettingsStore, PasswordIsStoredScrambledAsTwoBytesPerCharacter) {
  test::TempDir dir;
  SettingsStore store(dir.file("ZORCfg.ini"));
  OperatorSettings op;
  op.password = "abcd";
  store.saveOperator(op);

  // 'a' ^ 0xAA = 0xCB, 'b' -> 0xC8, 'c' -> 0xC9, 'd' -> 0xCE
  EXPECT_EQ(platform::profileReadString(store.path(), "ZOR", "Password", ""),
            "\xCB\xCB\xC8\xC8\xC9\xC9\xCE\xCE");
  OperatorSettings back;
  store.loadOperator(back);
  EXPECT_EQ(back.password, "abcd");

  // Each pair yields one character (the second byte of a pair wins); an odd
  // trailing byte still makes a character.
  EXPECT_EQ(unscramblePassword("\xCB\xCB\xC8"), "ab");
  // An empty stored text gives an empty password rather than a failure.
  EXPECT_EQ(unscramblePassword(""), "");
  EXPECT_EQ(scramblePassword("tamburelo").size(), 18u);
}

// A refused password leaves the previous one in the file, while the same save still writes the
// other fields.
TEST(SettingsStore, PasswordThatWouldNotLoadBackKeepsTheStoredOne) {
  test::TempDir dir;
  SettingsStore store(dir.file("ZORCfg.ini"));
  OperatorSettings op;
  op.password = "good";
  store.saveOperator(op);

  // 0xA0 scrambles to a line feed, 0xAA to a NUL byte, and 131 characters
  // exceed the 260 stored bytes that load back.
  const std::string unstorable[] = {"caf\xC3\xA0", std::string("x\xAAy"), std::string(131, 'p')};
  for (const auto& password : unstorable) {
    EXPECT_FALSE(passwordCanBeStored(password));
    op.password = password;
    op.level = 3;
    store.saveOperator(op);
    OperatorSettings back;
    store.loadOperator(back);
    EXPECT_EQ(back.password, "good");
    EXPECT_EQ(back.level, 3);  // the other operator settings are saved all the same
  }
  // 130 characters scramble to exactly the 260 bytes that load back, so this is the largest
  // password accepted.
  EXPECT_TRUE(passwordCanBeStored(std::string(130, 'p')));
  EXPECT_TRUE(passwordCanBeStored(""));
}

// A cut image path names another file; it loads whole so that the image
// check can refuse it.
TEST(SettingsStore, StoredTextsLoadCutToTheFieldLengthButTheImagePathWhole) {
  test::TempDir dir;
  SettingsStore store(dir.file("ZORCfg.ini"));
  // 300 characters is longer than kMaxSettingText, as the cut custom COM entry shows.
  const std::string longText(300, 'i');
  platform::profileWriteString(store.path(), "ImageDownload", "Image", longText);
  platform::profileWriteString(store.path(), "CUSTOMOPTION", "CustomCOM[5]", longText);
  platform::profileWriteString(store.path(), "ZOR", "Password", longText);

  DownloadOptions options;
  store.loadOptions(options);
  EXPECT_EQ(options.image, longText);
  EXPECT_EQ(options.customCom[5], longText.substr(0, kMaxSettingText));
  OperatorSettings op;
  store.loadOperator(op);
  // The stored password is cut to kMaxSettingText bytes first, and each byte pair then yields one
  // character.
  EXPECT_EQ(op.password.size(), kMaxSettingText / 2);
}

// Each unknown value gets one message that names the key, the file, the valid range and the value
// used instead. The options are also reset to those values.
TEST(SettingsStore, UnknownValuesAreNamedWithTheValueUsedInstead) {
  test::TempDir dir;
  SettingsStore store(dir.file("ZORCfg.ini"));
  test::writeFile(store.path(), "[ImageDownload]\nDownloadMode=7\nDownloadType=9\nRunMode=5\n");
  DownloadOptions options;
  store.loadOptions(options);
  EXPECT_EQ(store.settleUnknownOptions(options),
            (std::vector<std::string>{
                "DownloadMode=7 in ZORCfg.ini is not a download mode (0-2): 0 (USB) is used",
                "DownloadType=9 in ZORCfg.ini is not a download type (0-2): 2 (AP+Modem) is used",
                "RunMode=5 in ZORCfg.ini is not a run mode (0-1): 0 (download) is used"}));
  EXPECT_EQ(options.downloadMode, kModeUsb);
  EXPECT_EQ(options.downloadType, kTypeApModem);
  EXPECT_EQ(options.runMode, 0);
  // After settling, the values are valid, so a second call reports nothing.
  EXPECT_TRUE(store.settleUnknownOptions(options).empty());

  // A settings file that is there but cannot be read.
  SettingsStore folder(dir.file("folder/ZORCfg.ini"));
  // Making a directory at the file's own path leaves a settings "file" that exists but cannot be
  // read.
  std::filesystem::create_directories(folder.path());
  DownloadOptions defaults;
  EXPECT_EQ(folder.settleUnknownOptions(defaults),
            std::vector<std::string>{"ZORCfg.ini at " + folder.path() +
                                     " cannot be read (it is a folder): the built-in settings "
                                     "are used"});
}

// The ini text holds a comment line, a section the store does not manage and an unknown key, and
// all of them must outlive every kind of save.
TEST(SettingsStore, SavingKeepsUnrelatedContentOfTheFile) {
  test::TempDir dir;
  SettingsStore store(dir.file("ZORCfg.ini"));
  const std::string before =
      "; line station 4\n"
      "[ImageMerge]\n"
      "FilePath[0]=/srv/ramInit.nb0\n"
      "FileAddress[0]=0x00000000\n"
      "\n"
      "[ImageDownload]\n"
      "DownloadMode=1\n"
      "Vendor=keep me\n";
  test::writeFile(store.path(), before);

  DownloadOptions options;
  store.loadOptions(options);
  EXPECT_EQ(options.downloadMode, kModeComUsb);
  // Saving right after loading checks that rewriting a known key does not move or drop the unknown
  // "Vendor" key next to it.
  store.saveOptions(options);
  FtmFlags flags;
  store.saveFtmFlags(flags);
  OperatorSettings op;
  store.saveOperator(op);

  const std::string after = test::readFile(store.path());
  // New keys of a section follow its last key, so the old text stays a prefix.
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_EQ(platform::profileReadString(store.path(), "ImageMerge", "FileAddress[0]", ""),
            "0x00000000");
}

// Only the choices are stored, and loading derives each flag word from its choice: 0 gives
// 0xFFFF0000 and 1 gives 0.
TEST(SettingsStore, FtmFlagWordsFollowTheChoices) {
  test::TempDir dir;
  SettingsStore store(dir.file("ZORCfg.ini"));
  FtmFlags saved;
  saved.choice = {0, 1, 0, 1, 1, 0};
  saved.flagWord = {7, 7, 7, 7, 7, 7};  // not stored
  store.saveFtmFlags(saved);
  // The stored values are the choices themselves, so the flag word 7 set above never reaches the
  // file.
  EXPECT_EQ(platform::profileReadString(store.path(), "CONFIG_FTM_STATE", "CALI_FLAG", ""), "0");
  EXPECT_EQ(platform::profileReadString(store.path(), "CONFIG_FTM_STATE", "IMEI_FLAG", ""), "0");
  EXPECT_EQ(platform::profileReadString(store.path(), "CONFIG_FTM_STATE", "FT_FLAG", ""), "1");

  FtmFlags loaded;
  store.loadFtmFlags(loaded);
  EXPECT_EQ(loaded.choice, saved.choice);
  const std::array<uint32_t, kFtmFlagCount> words{0xFFFF0000u, 0, 0xFFFF0000u, 0, 0, 0xFFFF0000u};
  EXPECT_EQ(loaded.flagWord, words);
}

}  // namespace
}  // namespace zor
