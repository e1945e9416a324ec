/*
 * Covers the batch merge that takes one comma-separated line: version, encrypt flag, output path,
 * extra argument, and platform. The row paths and board platform come from the saved settings. The
 * fixture saves three component rows and a board platform. Its run helper wires the recording
 * operator, fake helpers, codec and settings into runBatchMerge, whose result and report text are
 * then checked against the merged image.
 */
#include "merge/batch_merge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "image/entry_types.h"
#include "image/platform.h"
#include "merge/merge_rows_store.h"
#include "merge_fixture.h"

namespace zor {
namespace {

TEST(BatchMergeLineTest, OnlyTextFollowedByACommaCounts) {
  struct Case {
    const char* line;
    const char* version;
    bool encrypt;
    const char* output;
    const char* extra;
    std::optional<std::string> platform;
  };
  const Case cases[] = {
      {"1.2.3.4,1,out.bin,,2,", "1.2.3.4", true, "out.bin", "", "2"},
      {"1.2.3.4,1,out.bin,,2", "1.2.3.4", true, "out.bin", "", std::nullopt},
      {"1.2.3.4,0,out.bin,x,4,trailing", "1.2.3.4", false, "out.bin", "x", "4"},
      {"1.2.3.4,12abc,o,", "1.2.3.4", true, "o", "", std::nullopt},
      {"1.2.3.4,,o,e,,", "1.2.3.4", false, "o", "e", ""},
      {"1.2.3.4", "", false, "", "", std::nullopt},
      {"", "", false, "", "", std::nullopt},
  };
  for (const auto& c : cases) {
    auto line = parseBatchMergeLine(c.line);
    EXPECT_EQ(line.version, c.version) << c.line;
    EXPECT_EQ(line.encrypt, c.encrypt) << c.line;
    EXPECT_EQ(line.outputPath, c.output) << c.line;
    EXPECT_EQ(line.extra, c.extra) << c.line;
    EXPECT_EQ(line.platform, c.platform) << c.line;
  }
}

class BatchMergeTest : public ::testing::Test {
 protected:
  // Each test starts with three 100-byte component files saved as rows XLDR, CP and ModemNV, and
  // with NXP5209 as the saved board platform.
  BatchMergeTest() {
    MergeRowSettings saved;
    saved.paths[kRowXldr] = dir_.file("xldr.nb0");
    saved.paths[kRowCp] = dir_.file("cp.bin");
    saved.paths[kRowModemNv] = dir_.file("nv.bin");  // on EVDO 1X, not on NXP5209
    for (const auto& path : saved.paths) {
      if (!path.empty()) test::writeFile(path, test::pattern(100, 9));
    }
    saveMergeRows(store_, saved);
    OperatorSettings stored;
    stored.platform = kPlatformNxp5209;
    store_.saveOperator(stored);
  }
  bool run(const std::string& line) {
    BatchMergeServices services{op_, helpers_, codec_, store_, dir_.path().string(), report_};
    return runBatchMerge(line, services);
  }

  test::TempDir dir_;
  SettingsStore store_{dir_.file("ZORCfg.ini")};
  test::FakeHelpers helpers_;
  test::RecordingOperator op_;
  BuiltInVersionCodec codec_;
  std::ostringstream report_;
  std::string out_ = dir_.file("out.bin");
};

// Platform field 2 becomes QC6085, and for that platform the ModemNV row is merged too. With
// encryption on, the XLDR entry grows from 100 bytes to 100 + 2048. Without a platform field the
// saved NXP5209 is used, and only two entries remain. An empty extra field runs no DDR helper.
TEST_F(BatchMergeTest, PlatformFieldEncryptsForEvdoAndWithoutItTheBoardPlatformStays) {
  EXPECT_TRUE(run("1.2.3.4,1," + out_ + ",,2,"));
  EXPECT_EQ(report_.str(), "merge: Merge successfully.\n");
  auto header = test::readMergedHeader(out_);
  EXPECT_EQ(header.info.storedPlatform, kPlatformQc6085);
  ASSERT_EQ(header.entries.size(), 3u);  // XLDR, CP, ModemNV
  EXPECT_EQ(header.entries[0].type, kEntryXldr);
  EXPECT_EQ(header.entries[0].size, 100u + 2048);
  EXPECT_TRUE(helpers_.ddrArguments.empty());
  EXPECT_TRUE(test::checkMergedImage(out_).passed());

  EXPECT_TRUE(run("1.2.3.4,1," + out_ + ",,2"));
  header = test::readMergedHeader(out_);
  EXPECT_EQ(header.info.storedPlatform, kPlatformNxp5209);
  EXPECT_EQ(header.entries.size(), 2u);  // NXP5209 has no ModemNV row
}

// Each bad line is refused with its own report line. None of them may leave an output file behind.
TEST_F(BatchMergeTest, FailuresSayWhatWentWrong) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"1.2.3,0," + out_ + ",,2,", "merge failed: the version \"1.2.3\" is illegal\n"},
      {"1.2.3.4,0," + out_ + ",,7,", "merge failed: the platform \"7\" is not one of 0-4\n"},
      {"1.2.3.4,0,,,2,", "merge failed: no output file: give it as the third field\n"},
  };
  for (const auto& [line, said] : cases) {
    report_.str("");
    EXPECT_FALSE(run(line)) << line;
    EXPECT_EQ(report_.str(), said) << line;
  }
  EXPECT_FALSE(std::filesystem::exists(out_));
}

// No component row checked (a settings file without any): a failure, and no
// image without entries is left behind.
TEST_F(BatchMergeTest, NoComponentRowIsAFailure) {
  // Saving empty settings replaces the three rows saved by the fixture.
  saveMergeRows(store_, MergeRowSettings{});
  EXPECT_FALSE(run("1.2.3.4,1," + out_ + ",,2,"));
  EXPECT_EQ(report_.str(), "merge failed: no component row is checked: nothing to merge\n");
  EXPECT_EQ(op_.messages, std::vector<std::string>{"No component is checked to merge!\t"});
  EXPECT_FALSE(std::filesystem::exists(out_));
}

// A saved platform of -1 makes the merge ask the operator once and use the answer. The extra field
// "e" runs the DDR helper with ",<xldr path>,e,". Its first field is empty because no RamInit path
// is saved. An operator answer of -1 fails with a report naming the fifth field.
TEST_F(BatchMergeTest, UnsetPlatformIsAskedFor) {
  OperatorSettings stored;
  stored.platform = -1;
  store_.saveOperator(stored);
  op_.answerPlatform = kPlatformQc6020;
  EXPECT_TRUE(run("1.2.3.4,0," + out_ + ",e,"));
  EXPECT_EQ(op_.platformQuestions, 1);
  EXPECT_EQ(test::readMergedHeader(out_).info.storedPlatform, kPlatformQc6020);
  EXPECT_EQ(helpers_.ddrArguments, std::vector<std::string>{"," + dir_.file("xldr.nb0") + ",e,"});

  op_.answerPlatform = -1;
  report_.str("");
  EXPECT_FALSE(run("1.2.3.4,0," + out_ + ",,"));
  EXPECT_EQ(report_.str(),
            "merge failed: no platform: give it as the fifth field or set Platform\n");
}

}  // namespace
}  // namespace zor
