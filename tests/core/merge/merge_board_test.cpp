/*
 * Tests MergeBoard, the per-platform list of merge rows built from the saved settings. Each row
 * has a path, size and time text, and a checked and checkable state. setUpRows picks the rows for
 * a platform, setRowFile and setChecked change a row, save writes the paths back, and request
 * turns the rows into a MergeRequest. The settings store in the test folder is the only state
 * shared between boards.
 */
#include "merge/merge_board.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "image/platform.h"
#include "merge_fixture.h"

namespace zor {
namespace {

class MergeBoardTest : public ::testing::Test {
 protected:
  // Writes `size` bytes, so that the row's size text can be compared with the number.
  std::string file(const std::string& name, size_t size) {
    test::writeFile(dir_.file(name), std::string(size, 'x'));
    return dir_.file(name);
  }

  test::TempDir dir_;
  SettingsStore store_{dir_.file("ZORCfg.ini")};
};

// A saved file that exists comes back checked and checkable, with its size and time. A saved path
// whose file is gone keeps its path but cannot be checked, and setChecked refuses to tick it. Once
// the only checked row is cleared, merging is disabled.
TEST_F(MergeBoardTest, SavedFilesAreCheckedAndAVanishedOneCannotBe) {
  MergeRowSettings saved;
  saved.paths[kRowXldr] = file("xldr.nb0", 1234);
  saved.paths[kRowCp] = dir_.file("gone.bin");
  saveMergeRows(store_, saved);

  MergeBoard board(store_);
  board.setUpRows(kPlatformQc6020);
  EXPECT_EQ(board.title(), "ImageMerge(CDMA 1X(QC6020))");
  ASSERT_EQ(board.rows().size(), 10u);
  const auto& xldr = board.rows()[kRowXldr];
  EXPECT_TRUE(xldr.checked);
  EXPECT_TRUE(xldr.checkable);
  EXPECT_EQ(xldr.sizeText, "1234");
  EXPECT_FALSE(xldr.timeText.empty());

  const auto& cp = board.rows()[kRowCp];
  EXPECT_EQ(cp.path, dir_.file("gone.bin"));
  EXPECT_FALSE(cp.checked);
  EXPECT_FALSE(cp.checkable);
  EXPECT_EQ(cp.sizeText, "");
  EXPECT_EQ(cp.timeText, "");
  EXPECT_FALSE(board.setChecked(kRowCp, true));
  EXPECT_FALSE(board.rows()[kRowCp].checked);

  EXPECT_TRUE(board.mergeEnabled());
  EXPECT_TRUE(board.setChecked(kRowXldr, false));
  EXPECT_FALSE(board.mergeEnabled());
}

// Choosing by browsing (true) ticks the row. A typed path (false) leaves a cleared, checkable row
// cleared, but ticks a row that goes from uncheckable to checkable.
TEST_F(MergeBoardTest, ChoosingAFileTicksItsRowAndTypingAPathDoesNotUntick) {
  MergeBoard board(store_);
  board.setUpRows(kPlatformQc6085);
  board.setRowFile(kRowFlash, file("flash.nb0", 10), true);
  EXPECT_TRUE(board.rows()[kRowFlash].checked);
  ASSERT_TRUE(board.setChecked(kRowFlash, false));

  // A typed path of an existing file leaves a cleared, checkable row cleared.
  board.setRowFile(kRowFlash, file("other.nb0", 20), false);
  EXPECT_FALSE(board.rows()[kRowFlash].checked);
  EXPECT_EQ(board.rows()[kRowFlash].sizeText, "20");
  // Browsing ticks it even so.
  board.setRowFile(kRowFlash, dir_.file("flash.nb0"), true);
  EXPECT_TRUE(board.rows()[kRowFlash].checked);
  // A typed path that makes an uncheckable row checkable ticks it.
  board.setRowFile(kRowCustomer, dir_.file("none"), false);
  board.setRowFile(kRowCustomer, file("customer.nb0", 1), false);
  EXPECT_TRUE(board.rows()[kRowCustomer].checked);
}

// The dual-module platform shows 13 rows and NXP5209 shows 9, and a row's name can change with the
// platform. Paths of the modem rows are kept through the switch, are saved, and come back checked
// when the platform is set again.
TEST_F(MergeBoardTest, SwitchingToAPlatformWithFewerRowsKeepsTheOtherPaths) {
  MergeBoard board(store_);
  board.setUpRows(kPlatformDualModule);
  ASSERT_EQ(board.rows().size(), 13u);
  EXPECT_EQ(board.rows()[kRowCpLoad].name, "CPLoad(QC6085)");
  for (int row = kRowModemNv; row <= kRowModemNv1; ++row) {
    board.setRowFile(row, file("modem" + std::to_string(row), 5), true);
  }
  board.setUpRows(kPlatformNxp5209);
  ASSERT_EQ(board.rows().size(), 9u);
  EXPECT_EQ(board.rows()[kRowCpLoad].name, "CPLoad");
  board.save();

  MergeRowSettings stored;
  loadMergeRows(store_, stored);
  for (int row = kRowModemNv; row <= kRowModemNv1; ++row) {
    EXPECT_EQ(stored.paths[static_cast<size_t>(row)], dir_.file("modem" + std::to_string(row)));
  }
  board.setUpRows(kPlatformDualModule);
  EXPECT_TRUE(board.rows()[kRowCp1].checked);
}

// The request carries the platform, encrypt and extra as given. Each row takes its saved path and
// load address (0x4242 for IPL). XLDR, with no saved file, stays unchecked.
TEST_F(MergeBoardTest, RequestCarriesTheRowsAndTheirAddresses) {
  MergeRowSettings saved;
  saved.paths[kRowIpl] = file("ipl.nb0", 3);
  saved.addresses[kRowIpl] = 0x4242;
  saveMergeRows(store_, saved);
  MergeBoard board(store_);
  board.setUpRows(kPlatformSc6600);
  auto request = board.request("1.2.3.4", true, "out.bin", "x");
  EXPECT_EQ(request.platform, kPlatformSc6600);
  EXPECT_TRUE(request.rows[kRowIpl].checked);
  EXPECT_EQ(request.rows[kRowIpl].loadAddress, 0x4242u);
  EXPECT_EQ(request.rows[kRowIpl].path, dir_.file("ipl.nb0"));
  EXPECT_FALSE(request.rows[kRowXldr].checked);
  EXPECT_TRUE(request.encrypt);
  EXPECT_EQ(request.extra, "x");
}

}  // namespace
}  // namespace zor
