/*
 * Tests mergeImage, which writes the selected component files into one image: a header with a
 * 16-byte table slot per checked row, then entry data back to back. The fixture's component()
 * writes a file and checks its row, and merge() runs with the recording operator, fake helpers and
 * a secure block made from a fixed IV. Tests read the result back with the shared header parser
 * and the pre-download image check. The LOGO row is not an entry of its own: its converted raw
 * logo is written into the logo pages at the start of the FLASH entry.
 */
#include "merge/image_merge.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "image/entry_types.h"
#include "image/little_endian.h"
#include "image/platform.h"
#include "merge/merge_rows_store.h"
#include "merge_fixture.h"

namespace zor {
namespace {

using test::pattern;

// One flash page as stored in a file: its data bytes followed by its spare bytes.
constexpr size_t kPage = kFlashPageDataBytes + kFlashPageSpareBytes;
// File bytes taken up by the whole logo area, spares included.
constexpr size_t kLogoPages = kLogoPageCount * kPage;

class MergeTest : public ::testing::Test {
 protected:
  // Checks `row` with a component file `name` of the given bytes.
  void component(int row, const std::string& name, const std::string& bytes) {
    test::writeFile(dir_.file(name), bytes);
    // Default load address of the row's kind, so each test overrides only the addresses it checks.
    request_.rows[static_cast<size_t>(row)] = MergeRowInput{
        true, dir_.file(name), kMergeRowKinds[static_cast<size_t>(row)].defaultLoadAddress};
  }
  MergeOutcome merge() {
    MergeServices services{op_, helpers_, codec_, settings_, dir_.path().string(), block_};
    return mergeImage(request_, services);
  }
  std::vector<uint8_t> output() { return test::fileBytes(output_); }
  std::string entryData(const ImageEntry& entry) {
    return test::readFile(output_).substr(entry.offset, entry.size);
  }

  test::TempDir dir_;
  std::string output_ = dir_.file("out.bin");
  SettingsStore settings_{dir_.file("ZORCfg.ini")};
  // A fixed IV keeps the secure block the same on every run.
  SecureBlock block_ =
      makeSecureBlockTemplate(crypto::AesIv{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  test::FakeHelpers helpers_;
  test::RecordingOperator op_;
  BuiltInVersionCodec codec_;
  MergeRequest request_ = [this] {
    MergeRequest r;
    r.platform = kPlatformQc6020;
    r.version = "1.2.300.4";
    r.outputPath = output_;
    return r;
  }();
};

// A 220-byte fixed part plus one 16-byte slot gives a header of 236 bytes. The single entry
// follows at offset 236, so the file is 236 + 1000 = 1236 bytes. The version appears at offsets 3
// to 10 in the codec's eight-byte layout.
TEST_F(MergeTest, OnlyTheModemApplicationGivesOneEntryRightAfterTheHeader) {
  component(kRowCp, "cp.bin", pattern(1000, 8));
  auto outcome = merge();
  ASSERT_TRUE(outcome.succeeded) << outcome.reason;
  EXPECT_TRUE(op_.messages.empty());

  auto header = test::readMergedHeader(output_);
  EXPECT_EQ(header.info.headerLength, 236u);
  ASSERT_EQ(header.entries.size(), 1u);
  EXPECT_EQ(header.entries[0], (ImageEntry{kEntryCp, 1000, 0, 236}));
  EXPECT_EQ(output().size(), 1236u);
  EXPECT_EQ(entryData(header.entries[0]), pattern(1000, 8));
  EXPECT_EQ(header.info.storedPlatform, kPlatformQc6020);
  // Version 1.2.300.4 and the format mark where the readers look.
  auto bytes = output();
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 3, bytes.begin() + 11),
            (std::vector<uint8_t>{1, 2, 0x2C, 1, 4, 0, 0, 0}));
  EXPECT_EQ(bytes[12], 0);
  // Bytes 12, 15 and 18 are fixed parts of the format that the image readers test.
  EXPECT_EQ(bytes[15], '/');
  EXPECT_EQ(bytes[18], '/');

  auto check = test::checkMergedImage(output_);
  EXPECT_TRUE(check.passed()) << check.reason;
  EXPECT_EQ(check.image->versionText, "1.2.300.4");
}

// RamInit, UsbLoad, XLDR and IPL become entry types 1 to 4 in that order. The data starts after
// 220 + 4 * 16 = 284 header bytes, giving offsets 284, 384, 417 and 4514. The file then ends at
// 4515.
TEST_F(MergeTest, BootRowsBecomeEntriesOneToFourBackToBack) {
  const std::vector<std::pair<int, size_t>> rows{
      {kRowRamInit, 100}, {kRowUsbLoad, 33}, {kRowXldr, 4097}, {kRowIpl, 1}};
  for (const auto& [row, size] : rows) {
    component(row, "row" + std::to_string(row), pattern(size, static_cast<uint8_t>(row)));
  }
  // A load address set on the row replaces the kind's default of IPL in the table.
  request_.rows[kRowIpl].loadAddress = 0x12345678;
  ASSERT_TRUE(merge().succeeded);

  auto header = test::readMergedHeader(output_);
  ASSERT_EQ(header.entries.size(), 4u);
  uint32_t expectedOffset = 220 + 4 * 16;
  for (size_t i = 0; i < 4; ++i) {
    const auto& entry = header.entries[i];
    EXPECT_EQ(entry.type, i + 1);
    EXPECT_EQ(entry.offset, expectedOffset);
    EXPECT_EQ(entry.size, rows[i].second);
    EXPECT_EQ(entryData(entry), pattern(rows[i].second, static_cast<uint8_t>(rows[i].first)));
    expectedOffset += entry.size;
  }
  EXPECT_EQ(header.entries[0].loadAddress, 0x04000000u);
  EXPECT_EQ(header.entries[1].loadAddress, 0xA0080000u);
  EXPECT_EQ(header.entries[3].loadAddress, 0x12345678u);
  EXPECT_EQ(output().size(), expectedOffset);
  EXPECT_TRUE(test::checkMergedImage(output_).passed());
}

// FLASH with an old logo of 10 bytes: its page data starts with the length
// word 10; the page data is a pattern and the spare bytes are zero, so both
// the moved flash data and the refilled spares show.
std::string flashWithOldLogo(size_t extra) {
  // Byte 0 holds 10 and the next three bytes are zero, forming a little-endian length word of 10
  // for the old logo.
  std::string data = pattern(kLogoAreaBytes, 5);
  data[0] = 10;
  data[1] = data[2] = data[3] = 0;
  std::string file;
  // Lays the area out page by page, with zeroed spare bytes after each page's data.
  for (size_t page = 0; page < kLogoPageCount; ++page) {
    file += data.substr(page * kFlashPageDataBytes, kFlashPageDataBytes);
    file += std::string(kFlashPageSpareBytes, '\0');
  }
  return file + pattern(extra, 77);
}

// Puts `word` little-endian into at most the first four bytes, so a raw shorter than four bytes
// holds only part of it.
std::string logoRaw(size_t length, uint32_t word) {
  std::string raw = pattern(length, 200);
  for (int i = 0; i < 4 && static_cast<size_t>(i) < length; ++i) {
    raw[static_cast<size_t>(i)] = static_cast<char>(word >> (8 * i));
  }
  return raw;
}

// Two rows are checked, so the header has two slots (220 + 32 = 252). The only entry, FLASH,
// starts at 252, and bytes 236 to 251 stay zero. The converter runs once with logo.raw as output
// and logo.bmp as input. A 1000-byte raw with word 996 is valid, which shows that the word counts
// the bytes after its own four.
TEST_F(MergeTest, LogoReplacesTheOldOneInsideFlashAndKeepsAnEmptyTableSlot) {
  component(kRowLogo, "logo.bmp", "bitmap");
  component(kRowFlash, "flash.nb0", flashWithOldLogo(100));
  helpers_.logoRaw = logoRaw(1000, 996);
  auto outcome = merge();
  ASSERT_TRUE(outcome.succeeded) << outcome.reason;

  ASSERT_EQ(helpers_.logoRuns.size(), 1u);
  EXPECT_EQ(helpers_.logoRuns[0].first, dir_.file("logo.raw"));
  EXPECT_EQ(helpers_.logoRuns[0].second, dir_.file("logo.bmp"));

  auto header = test::readMergedHeader(output_);
  ASSERT_EQ(header.entries.size(), 1u);  // two rows checked, one entry
  EXPECT_EQ(header.info.headerLength, 220u + 2 * 16);
  EXPECT_EQ(header.entries[0].offset, 252u);
  EXPECT_EQ(header.entries[0].type, kEntryFlash);
  auto bytes = output();
  EXPECT_TRUE(
      std::all_of(bytes.begin() + 236, bytes.begin() + 252, [](uint8_t b) { return b == 0; }));

  // Expected logo area: the new logo, then the flash data that followed the
  // old one (which started at 14), cut at 2 MiB.
  const std::string oldData = [] {
    // Collects only the page data, dropping the zero spares, to rebuild the old area as one run of
    // bytes.
    std::string flash = flashWithOldLogo(0), data;
    for (size_t page = 0; page < kLogoPageCount; ++page) {
      data += flash.substr(page * kPage, kFlashPageDataBytes);
    }
    return data;
  }();
  // The old logo took 4 + 10 = 14 bytes. The flash data after it moves up to follow the new
  // 1000-byte logo, and the area is cut back to kLogoAreaBytes.
  const std::string area = logoRaw(1000, 996) + oldData.substr(14, kLogoAreaBytes - 1000);
  const std::string entry = entryData(header.entries[0]);
  ASSERT_EQ(entry.size(), kLogoPages + 100);
  for (size_t page = 0; page < kLogoPageCount; ++page) {
    ASSERT_EQ(entry.substr(page * kPage, kFlashPageDataBytes),
              area.substr(page * kFlashPageDataBytes, kFlashPageDataBytes))
        << "page " << page;
    // Every spare area in the logo pages is refilled with 0xFF, even though the input held zeros.
    ASSERT_EQ(entry.substr(page * kPage + kFlashPageDataBytes, kFlashPageSpareBytes),
              std::string(kFlashPageSpareBytes, '\xFF'))
        << "page " << page;
  }
  // Bytes past the logo pages are copied unchanged.
  EXPECT_EQ(entry.substr(kLogoPages), pattern(100, 77));
  EXPECT_TRUE(test::checkMergedImage(output_).passed());
}

TEST_F(MergeTest, LogoAndFlashProblemsAreRefusedWithTheirMessages) {
  struct Case {
    const char* name;
    std::optional<std::string> raw;
    std::string flash;
    bool converterStarts;
    std::string_view message;
  };
  // Setting byte 2 to 0x20 makes the old length word 0x200000 + 10, which is past the area.
  std::string badFlashWord = flashWithOldLogo(0);
  badFlashWord[2] = 0x20;  // old logo length 0x200000 + 10
  // Word 1000 on a 1000-byte raw claims 1004 bytes. A 3-byte raw cannot hold its 4-byte word. A
  // raw one byte over the area is refused for its length even though its word matches.
  const std::vector<Case> cases{
      {"length word one too many", logoRaw(1000, 1000), flashWithOldLogo(0), true,
       kLogoRawIncorrectMessage},
      {"shorter than its length word", logoRaw(3, 0), flashWithOldLogo(0), true,
       kLogoRawIncorrectMessage},
      {"longer than 2 MiB", logoRaw(kLogoAreaBytes + 1, kLogoAreaBytes - 3), flashWithOldLogo(0),
       true, kLogoRawLengthMessage},
      {"no logo.raw made", std::nullopt, flashWithOldLogo(0), true, kMergeFilesFailedMessage},
      {"converter missing", logoRaw(1000, 996), flashWithOldLogo(0), false,
       kLogoConverterMissingMessage},
      {"old logo beyond the area", logoRaw(1000, 996), badFlashWord, true, kFlashIncorrectMessage},
      {"FLASH shorter than the logo pages", logoRaw(1000, 996), flashWithOldLogo(0).substr(1), true,
       kFlashTooShortMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    op_.messages.clear();
    // Stops a logo.raw from an earlier case being found when the converter writes none.
    std::filesystem::remove(dir_.file("logo.raw"));
    component(kRowLogo, "logo.bmp", "bitmap");
    component(kRowFlash, "flash.nb0", c.flash);
    helpers_.logoRaw = c.raw;
    helpers_.logoStarts = c.converterStarts;
    auto outcome = merge();
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.message, c.message);
    // Each failure is shown to the operator once, and with the same text the outcome carries.
    EXPECT_EQ(op_.messages, std::vector<std::string>{std::string(c.message)});
    EXPECT_FALSE(test::checkMergedImage(output_).passed());
  }
}

TEST_F(MergeTest, FileProblemsLeaveNoImageThatPassesTheCheck) {
  component(kRowCp, "cp.bin", pattern(5000, 1));
  component(kRowModemNv, "nv.bin", "");
  // The ModemNV row stays checked while its file is removed, so reading it fails after CP has been
  // written.
  std::filesystem::remove(dir_.file("nv.bin"));
  auto outcome = merge();
  EXPECT_FALSE(outcome.succeeded);
  EXPECT_EQ(op_.messages, std::vector<std::string>{std::string(kMergeFilesFailedMessage)});
  // The partial output stays on disk, but the image check must reject it.
  ASSERT_TRUE(std::filesystem::exists(output_));  // kept as far as written
  auto check = test::checkMergedImage(output_);
  EXPECT_FALSE(check.passed());

  op_.messages.clear();
  test::writeFile(dir_.file("nv.bin"), "nv");
  // An output in a missing folder fails with the same message.
  request_.outputPath = dir_.file("no-such-folder/out.bin");
  outcome = merge();
  EXPECT_FALSE(outcome.succeeded);
  EXPECT_EQ(op_.messages, std::vector<std::string>{std::string(kMergeFilesFailedMessage)});
}

TEST_F(MergeTest, IllegalVersionIsRefusedBeforeAnythingIsWritten) {
  component(kRowCp, "cp.bin", pattern(10, 1));
  request_.version = "1.2.3";
  auto outcome = merge();
  EXPECT_FALSE(outcome.succeeded);
  EXPECT_EQ(outcome.message, kVersionIllegalMessage);
  // The version is checked before the output file is created.
  EXPECT_FALSE(std::filesystem::exists(output_));
}

TEST_F(MergeTest, OutputOverAComponentIsRefusedAndTheComponentKept) {
  component(kRowCp, "cp.bin", pattern(10, 1));
  request_.outputPath = dir_.file("cp.bin");
  EXPECT_FALSE(merge().succeeded);
  // Checking that cp.bin still holds its pattern shows the output was never opened over it.
  EXPECT_EQ(test::readFile(dir_.file("cp.bin")), pattern(10, 1));
}

// The DDR helper runs only when extra is set. Its argument is "<RamInit>,<XLDR>,<extra>," built
// from the saved paths, not from the request rows. When the helper cannot start, error code 2 is
// printed and shown to the operator, but the merge still succeeds.
TEST_F(MergeTest, ExtraArgumentRunsTheDdrHelperWithTheSavedPaths) {
  MergeRowSettings saved;
  saved.paths[kRowRamInit] = "/saved/ram.nb0";
  saved.paths[kRowXldr] = "/saved/xldr.nb0";
  saveMergeRows(settings_, saved);
  component(kRowCp, "cp.bin", pattern(10, 1));

  ASSERT_TRUE(merge().succeeded);
  EXPECT_TRUE(helpers_.ddrArguments.empty());

  request_.extra = "extra";
  ASSERT_TRUE(merge().succeeded);
  EXPECT_EQ(helpers_.ddrArguments,
            std::vector<std::string>{"/saved/ram.nb0,/saved/xldr.nb0,extra,"});

  // A helper that cannot be started is reported, and the merge goes on.
  helpers_.ddrStarts = false;
  testing::internal::CaptureStdout();
  auto outcome = merge();
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(outcome.succeeded);
  EXPECT_EQ(printed, "创建进程失败(2)\n");
  EXPECT_EQ(op_.messages, std::vector<std::string>{std::string(kProcessCreateFailedMessage)});
}

}  // namespace
}  // namespace zor
