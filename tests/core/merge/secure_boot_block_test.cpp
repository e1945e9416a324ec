/*
 * Tests the secure boot block on its own and inside an encrypted merge. The template tests check
 * the fixed head, the reversed IV, and the fill left where the key, signature and records go.
 * Completion uses a freshly generated key of kSecureKeyBits, runs with and without an IPL record,
 * and is judged by expectSoundSecureBlock; a key of another size is refused. EncryptedMergeTest
 * builds an encrypting QC6085 request from components written to a temporary directory and runs
 * mergeImage with fake services and the template block. It then reads back the merged header and
 * the image bytes.
 */
#include "merge/secure_boot_block.h"

#include <gtest/gtest.h>

#include "image/entry_types.h"
#include "image/platform.h"
#include "merge/image_merge.h"
#include "merge_fixture.h"
#include "secure_block_checks.h"
#include "zor/crypto/crypto_error.h"

namespace zor {
namespace {

// The first and last bytes, 0xA0 and 0xAF, differ from all the others, which makes their reversal
// visible at 0x408 and 0x417.
const crypto::AesIv kIv{0xA0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xAF};

TEST(SecureBootBlockTest, TemplateHoldsTheFixedPartsAndTheVectorReversed) {
  SecureBlock block = makeSecureBlockTemplate(kIv);
  std::vector<uint8_t> head(block.begin(), block.begin() + 4);
  // This is the head word 0xEA0001FE in little-endian order.
  EXPECT_EQ(head, (std::vector<uint8_t>{0xFE, 0x01, 0x00, 0xEA}));
  EXPECT_EQ(block[0x408], 0xAF);
  EXPECT_EQ(block[0x417], 0xA0);
  EXPECT_EQ(secureBlockIv(block), kIv);
  // Where the key, the signature and the records go, the template is fill.
  EXPECT_TRUE(test::allFill(block, 0x80, 0x100));
  EXPECT_TRUE(test::allFill(block, 0x200, 8));
  EXPECT_TRUE(test::allFill(block, 0x418, 0x180));
  // Two successive draws must differ, so the IV is not a constant.
  EXPECT_NE(drawSecureBlockIv(), drawSecureBlockIv());
}

TEST(SecureBootBlockTest, CompletedBlockKeepsEveryInvariantWithAndWithoutIpl) {
  const std::string xldr = test::pattern(3000, 1), ipl = test::pattern(77, 2);
  auto digestOf = [](const std::string& s) {
    return crypto::Sha1::of(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
  };
  // One key is generated and used for both the with-IPL and without-IPL runs.
  const auto key = crypto::generateRsaKey(kSecureKeyBits, kSecurePublicExponent);
  for (bool withIpl : {true, false}) {
    SCOPED_TRACE(withIpl ? "with IPL" : "without IPL");
    SecureBlock block = makeSecureBlockTemplate(kIv);
    std::optional<SecureComponent> iplRecord;
    // The IPL record's size of 77 and its digest match the ipl data that expectSoundSecureBlock is
    // given.
    if (withIpl) iplRecord = SecureComponent{0x20000, 77, digestOf(ipl)};
    completeSecureBlock(block, SecureComponent{0x1000, 3000, digestOf(xldr)}, iplRecord, key);
    test::expectSoundSecureBlock(
        block, kIv, 0x1000, xldr,
        withIpl ? std::optional(std::pair<uint32_t, std::string>{0x20000, ipl}) : std::nullopt);
  }
}

TEST(SecureBootBlockTest, RefusesAKeyOfAnotherSize) {
  SecureBlock block = makeSecureBlockTemplate(kIv);
  const auto key = crypto::generateRsaKey(2048, kSecurePublicExponent);
  // The 2048-bit key is refused with CryptoError even though the XLDR component is empty.
  EXPECT_THROW(completeSecureBlock(block, {}, std::nullopt, key), crypto::CryptoError);
}

class EncryptedMergeTest : public ::testing::Test {
 protected:
  void component(int row, const std::string& bytes) {
    const std::string path = dir_.file("row" + std::to_string(row));
    test::writeFile(path, bytes);
    // Each row is marked checked, with its file path and its row kind's default load address.
    request_.rows[static_cast<size_t>(row)] =
        MergeRowInput{true, path, kMergeRowKinds[static_cast<size_t>(row)].defaultLoadAddress};
  }
  MergeOutcome merge() {
    MergeServices services{op_, helpers_, codec_, settings_, dir_.path().string(), block_};
    return mergeImage(request_, services);
  }

  test::TempDir dir_;
  SettingsStore settings_{dir_.file("ZORCfg.ini")};
  SecureBlock block_ = makeSecureBlockTemplate(kIv);
  test::FakeHelpers helpers_;
  test::RecordingOperator op_;
  BuiltInVersionCodec codec_;
  MergeRequest request_ = [this] {
    MergeRequest r;
    r.platform = kPlatformQc6085;
    r.version = "1.2.3.4";
    r.encrypt = true;
    r.outputPath = dir_.file("out.bin");
    return r;
  }();
};

TEST_F(EncryptedMergeTest, XldrEntryHoldsTheBlockThenTheWholeFile) {
  const std::string ram = test::pattern(64, 1), usb = test::pattern(32, 2),
                    xldr = test::pattern(5000, 3), ipl = test::pattern(900, 4),
                    cp = test::pattern(128, 5);
  component(kRowRamInit, ram);
  component(kRowUsbLoad, usb);
  component(kRowXldr, xldr);
  component(kRowIpl, ipl);
  component(kRowCp, cp);
  // Overriding XLDR's load address to 0x8000 makes the block's XLDR record show 0x8000 plus 0x800.
  request_.rows[kRowXldr].loadAddress = 0x8000;
  auto outcome = merge();
  ASSERT_TRUE(outcome.succeeded) << outcome.reason;

  const std::string path = dir_.file("out.bin");
  auto header = test::readMergedHeader(path);
  ASSERT_EQ(header.entries.size(), 5u);
  const ImageEntry& entry = header.entries[2];
  EXPECT_EQ(entry.type, kEntryXldr);
  // Entries follow each other with no gap: the XLDR entry starts right after the 32-byte USB load
  // data.
  EXPECT_EQ(entry.offset, header.entries[1].offset + 32);
  // The XLDR entry grows by the 2048-byte block placed before the file.
  EXPECT_EQ(entry.size, 5000u + 2048);
  EXPECT_EQ(entry.loadAddress, 0x8000u);
  EXPECT_EQ(header.entries[3].offset, entry.offset + entry.size);

  const std::string image = test::readFile(path);
  EXPECT_EQ(image.substr(entry.offset + 2048, 5000), xldr);
  EXPECT_EQ(image.substr(header.entries[3].offset, 900), ipl);
  EXPECT_EQ(image.size(), header.entries[4].offset + 128u);
  SecureBlock block;
  std::copy_n(image.begin() + entry.offset, block.size(), block.begin());
  test::expectSoundSecureBlock(block, kIv, 0x8000, xldr,
                               std::pair<uint32_t, std::string>{0x20000, ipl});

  // The image must also pass the general merged-image check.
  auto check = test::checkMergedImage(path);
  EXPECT_TRUE(check.passed()) << check.reason;
}

TEST_F(EncryptedMergeTest, WithoutXldrNoBlockIsWritten) {
  component(kRowIpl, test::pattern(900, 4));
  component(kRowCp, test::pattern(128, 5));
  ASSERT_TRUE(merge().succeeded);
  auto header = test::readMergedHeader(dir_.file("out.bin"));
  ASSERT_EQ(header.entries.size(), 2u);
  EXPECT_EQ(header.entries[0].size, 900u);
  // With two entries the first data starts at 252, and the file ends after 900 and 128 more bytes,
  // so no 2048-byte block was added.
  EXPECT_EQ(header.entries[0].offset, 220u + 32);
  EXPECT_EQ(test::readFile(dir_.file("out.bin")).size(), 252u + 900 + 128);
}

}  // namespace
}  // namespace zor
