/*
 * Tests the merge row table for each platform, meaning its row counts, row names and board titles.
 * It also covers how row paths and load addresses are saved in and loaded from the ImageMerge
 * section of an INI settings file, how load-address text is parsed, and the rule that decides when
 * the merge command is enabled. The store test saves through saveMergeRows, then edits the file
 * directly with the profile functions and loads again. That way loadMergeRows is checked against
 * hand-edited text as well as its own output.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "image/platform.h"
#include "merge/merge_enable.h"
#include "merge/merge_rows.h"
#include "merge/merge_rows_store.h"
#include "temp_dir.h"
#include "zor/platform/profile.h"

namespace zor {
namespace {

TEST(MergeRowsTest, RowsNamesAndTitlesPerPlatform) {
  // Platform indices outside the known set, such as -1 and 5, give a count of 0 rather than
  // failing.
  EXPECT_EQ(mergeRowCount(kPlatformNxp5209), 9);
  EXPECT_EQ(mergeRowCount(kPlatformQc6020), 10);
  EXPECT_EQ(mergeRowCount(kPlatformSc6600), 10);
  EXPECT_EQ(mergeRowCount(kPlatformDualModule), 13);
  EXPECT_EQ(mergeRowCount(-1), 0);
  EXPECT_EQ(mergeRowCount(5), 0);
  EXPECT_EQ(mergeRowName(kRowCp, kPlatformQc6085), "CP");
  // On the dual-module platform a row name carries its module in parentheses, while a
  // single-platform name is bare.
  EXPECT_EQ(mergeRowName(kRowCp, kPlatformDualModule), "CP(QC6085)");
  EXPECT_EQ(mergeRowName(kRowModemNv1, kPlatformDualModule), "ModemNV1(SC6600)");
  // Row 13 is one past the 13 rows of the dual-module platform, so its name is empty.
  EXPECT_EQ(mergeRowName(13, kPlatformDualModule), "");
  EXPECT_EQ(mergeBoardTitle(kPlatformDualModule), "ImageMerge(Dual Module(QC6085+SC6600))");
  EXPECT_EQ(mergeBoardTitle(kPlatformNxp5209), "ImageMerge(GSM/EGPRS(NXP5209))");
}

TEST(MergeRowsStoreTest, AddressesAreWrittenInHexAndReadInEitherBase) {
  test::TempDir dir;
  SettingsStore store(dir.file("ZORCfg.ini"));
  MergeRowSettings rows;
  // A default-constructed MergeRowSettings already holds a default address for each row, for
  // example 0xA0080000 for the USB load row.
  EXPECT_EQ(rows.addresses[kRowUsbLoad], 0xA0080000u);
  rows.paths[kRowModemNv1] = "/images/nv1.bin";
  rows.addresses[kRowCp] = 0xDEADBEEF;
  saveMergeRows(store, rows);
  // The value set for kRowCp is saved under the key FileAddress[8], written as 0x followed by
  // eight uppercase hex digits.
  EXPECT_EQ(platform::profileReadString(store.path(), "ImageMerge", "FileAddress[8]", ""),
            "0xDEADBEEF");
  // Row 0 was never set, yet its default is saved too, zero-padded to eight digits.
  EXPECT_EQ(platform::profileReadString(store.path(), "ImageMerge", "FileAddress[0]", ""),
            "0x04000000");

  MergeRowSettings loaded;
  loadMergeRows(store, loaded);
  EXPECT_EQ(loaded.paths, rows.paths);
  EXPECT_EQ(loaded.addresses, rows.addresses);

  // Hand-edited values: decimal, hexadecimal, and text that is no address.
  platform::profileWriteString(store.path(), "ImageMerge", "FileAddress[1]", "4096");
  // The hex prefix is matched without regard to case, so "0X1fF" reads as 0x1FF.
  platform::profileWriteString(store.path(), "ImageMerge", "FileAddress[2]", "0X1fF");
  platform::profileWriteString(store.path(), "ImageMerge", "FileAddress[3]", "banana");
  platform::profileWriteString(store.path(), "ImageMerge", "FileAddress[4]", "0x100000000");
  platform::profileWriteString(store.path(), "ImageMerge", "FilePath[5]", std::string(300, 'p'));
  loadMergeRows(store, loaded);
  EXPECT_EQ(loaded.addresses[1], 4096u);
  EXPECT_EQ(loaded.addresses[2], 0x1FFu);
  // Text that does not parse leaves the address already loaded for row 3 in place.
  EXPECT_EQ(loaded.addresses[3], 0x00020000u);  // kept
  // 0x100000000 does not fit in 32 bits, so row 4 keeps its earlier value of 0.
  EXPECT_EQ(loaded.addresses[4], 0u);           // kept
  // A stored path of 300 characters is cut to 260 when loaded.
  EXPECT_EQ(loaded.paths[5], std::string(260, 'p'));
}

TEST(MergeRowsStoreTest, LoadAddressParsing) {
  // Surrounding spaces are accepted and the full 32-bit range parses in both bases. One past that
  // range, a bare prefix, empty text, trailing letters, a minus sign and a non-hex digit after 0x
  // all give nullopt.
  const std::vector<std::pair<const char*, std::optional<uint32_t>>> cases{
      {"0", 0},
      {" 123 ", 123},
      {"0x0", 0},
      {"0xFFFFFFFF", 0xFFFFFFFF},
      {"4294967295", 0xFFFFFFFF},
      {"4294967296", std::nullopt},
      {"0x", std::nullopt},
      {"", std::nullopt},
      {"12ab", std::nullopt},
      {"-1", std::nullopt},
      {"0xg", std::nullopt},
  };
  // The streamed text names the failing input in the test output.
  for (const auto& [text, expected] : cases) EXPECT_EQ(parseLoadAddress(text), expected) << text;
}

TEST(MergeEnableTest, RuleCases) {
  struct Case {
    int platform;
    std::initializer_list<int> checked;
    bool enabled;
  };
  // On QC6020 a single boot-pair row, or the pair without both XLDR and IPL, leaves merge
  // disabled, while XLDR or IPL alone enables it. A logo row enables merge only together with
  // FLASH. On NXP5209, CP load needs CP.
  const Case cases[] = {
      {kPlatformQc6020, {}, false},
      {kPlatformQc6020, {kRowRamInit}, false},  // boot pair split
      {kPlatformQc6020, {kRowRamInit, kRowUsbLoad}, false},
      {kPlatformQc6020, {kRowRamInit, kRowUsbLoad, kRowXldr, kRowIpl}, true},
      {kPlatformQc6020, {kRowRamInit, kRowUsbLoad, kRowXldr}, false},
      {kPlatformQc6020, {kRowXldr}, true},
      {kPlatformQc6020, {kRowIpl}, true},
      {kPlatformQc6020, {kRowLogo}, false},
      {kPlatformQc6020, {kRowLogo, kRowFlash}, true},
      {kPlatformQc6020, {kRowLogo, kRowCp}, false},  // a logo needs its FLASH
      {kPlatformQc6020, {kRowCustomer}, true},
      {kPlatformQc6020, {kRowModemNv}, true},
      {kPlatformQc6020, {kRowCpLoad1}, false},  // not a row of this platform
      {kPlatformNxp5209, {kRowCpLoad}, false},
      {kPlatformNxp5209, {kRowCpLoad, kRowCp}, true},
      {kPlatformNxp5209, {kRowRamInit, kRowUsbLoad, kRowFlash}, true},
      {kPlatformDualModule, {kRowCp1}, true},
      {kPlatformDualModule, {kRowCpLoad}, true},
  };
  for (const auto& c : cases) {
    // Value-initialized, so every row starts unchecked before the case's rows are set.
    CheckedRows checked{};
    std::string rows;
    for (int row : c.checked) {
      checked[static_cast<size_t>(row)] = true;
      // Collects the checked row numbers only for the failure message.
      rows += std::to_string(row) + " ";
    }
    EXPECT_EQ(mergeCommandEnabled(checked, c.platform), c.enabled)
        << "platform " << c.platform << ", rows " << rows;
  }
}

}  // namespace
}  // namespace zor
