/*
 * Tests the image check that opens an image, verifies its length, CRC and header, and derives
 * platform, boot and modem totals, version text and window title. A failed check gives a user
 * message and a logged reason. The fixture writes each image to phone.bin in a temp dir and checks
 * it under a chosen mode and type. Because the operator is a StrictMock, any dialog call not set
 * up with EXPECT_CALL fails the test, so tests that set none also prove that no dialog appeared.
 * confirmImageCheck wraps the check, shows refusals, focuses the path, and replaces the kept image
 * only on success.
 */
#include "image/image_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "image/entry_types.h"
#include "image/image_file.h"
#include "image/platform.h"
#include "image_builder.h"
#include "temp_dir.h"

namespace zor {
namespace {

using test::ImageBuilder;
using ::testing::_;
using ::testing::InSequence;
using ::testing::Return;
using ::testing::StrictMock;

class MockOperator : public OperatorInterface {
 public:
  MOCK_METHOD(MessageAnswer, showMessage, (std::string_view, MessageButtons, MessageIcon),
              (override));
  MOCK_METHOD(int, choosePlatform, (int), (override));
  MOCK_METHOD(void, focusImagePath, (), (override));
};

class ImageCheckTest : public ::testing::Test {
 protected:
  // The defaults are USB mode and AP+modem type.
  ImageCheckOutcome check(const ImageBuilder& image, int mode = kModeUsb, int type = kTypeApModem) {
    image.writeTo(path_);
    return checkWith(mode, type);
  }
  ImageCheckOutcome checkBytes(const std::vector<uint8_t>& bytes) {
    ImageBuilder::writeImage(path_, bytes);
    return checkWith(kModeUsb, kTypeApModem);
  }
  // Only the image, mode and type are set; every other option keeps its default.
  ImageCheckOutcome checkWith(int mode, int type) {
    DownloadOptions values;
    values.image = path_;
    values.downloadMode = mode;
    values.downloadType = type;
    return checkImage(values, op_, codec_);
  }

  test::TempDir dir_;
  std::string path_ = dir_.file("phone.bin");
  StrictMock<MockOperator> op_;
  BuiltInVersionCodec codec_;
};

// Boot part 10 + 20, AP side 100 + 200, modem side 1000 + 2000.
ImageBuilder fullImage() {
  // The boot part is 10 + 20, the AP side 100 + 200, and the modem side 1000 + 2000 bytes.
  return ImageBuilder()
      .entry(kEntryRamInit, 10)
      .entry(kEntryUsbLoad, 20)
      .entry(kEntryXldr, 100)
      .entry(kEntryFlash, 200)
      .entry(kEntryCpLoad, 1000)
      .entry(kEntryCp, 2000)
      .platform(kPlatformQc6085)
      .version("1.2.300.4");
}

TEST_F(ImageCheckTest, PassingImageKeepsHeaderTotalsPlatformAndTitle) {
  // COM-USB mode is used because, as the test below shows, that mode needs a boot part.
  auto outcome = check(fullImage(), kModeComUsb);
  ASSERT_TRUE(outcome.passed()) << outcome.reason;
  const CheckedImage& image = *outcome.image;
  EXPECT_EQ(image.platform, kPlatformQc6085);
  EXPECT_EQ(image.bootBytes, 30u);
  // With AP+modem as the type, modemBytes sums both sides: 100 + 200 + 1000 + 2000 = 3300.
  EXPECT_EQ(image.modemBytes, 3300u);
  EXPECT_EQ(image.tableOffset, 220u);
  // The header is the 220-byte fixed part plus six 16-byte rows: 316 bytes.
  EXPECT_EQ(image.header.bytes.size(), 220u + 6 * 16);
  EXPECT_EQ(image.header.entries.size(), 6u);
  EXPECT_EQ(image.versionText, "1.2.300.4");
  EXPECT_EQ(image.documentTitle, "phone.bin [1.2.300.4]");
}

TEST_F(ImageCheckTest, DownloadTypeSelectsTheModemSideTotal) {
  // AP alone gives 300 and modem alone 3000; the boot total stays 30 for every type.
  const std::pair<int, uint64_t> cases[] = {
      {kTypeAp, 300}, {kTypeModem, 3000}, {kTypeApModem, 3300}};
  for (auto [type, total] : cases) {
    auto outcome = check(fullImage(), kModeUsb, type);
    ASSERT_TRUE(outcome.passed()) << outcome.reason;
    EXPECT_EQ(outcome.image->modemBytes, total) << "type " << type;
    EXPECT_EQ(outcome.image->bootBytes, 30u);
  }
}

TEST_F(ImageCheckTest, ImageWithoutBootPartPassesOnlyInUsbMode) {
  // This image has no RamInit or UsbLoad entry, so it has no boot part.
  auto image = ImageBuilder().entry(kEntryXldr, 50).entry(kEntryCp, 60).entry(kEntryModemNv1, 7);
  EXPECT_TRUE(check(image, kModeUsb).passed());
  for (int mode : {kModeComUsb, kModeUsbUsb}) {
    auto outcome = check(image, mode);
    EXPECT_FALSE(outcome.passed());
    EXPECT_EQ(outcome.message, "The image file is not matching of the download mode!\t");
  }
}

TEST_F(ImageCheckTest, LengthAndCrcFaultsAreIncorrect) {
  auto good = fullImage().bytes();
  // The extra byte is added and the CRC recomputed, so only the length is wrong.
  auto longer = good;
  longer.push_back(0);
  ImageBuilder::restoreImageCrc(longer);  // only the length is wrong
  auto flipped = good;
  flipped[good.size() / 2] ^= 0x01;
  auto flippedHeader = good;
  flippedHeader[2 + 1] ^= 0x80;  // first byte the CRC covers
  auto shorter = good;
  shorter.pop_back();
  for (const auto* bytes : {&longer, &flipped, &flippedHeader, &shorter}) {
    auto outcome = checkBytes(*bytes);
    EXPECT_FALSE(outcome.passed());
    // All four faults share one user message; only the logged reason differs.
    EXPECT_EQ(outcome.message, "The image file is incorrect!\t") << outcome.reason;
  }
}

TEST_F(ImageCheckTest, MalformedHeadersAreIncorrectNotCrashes) {
  auto good = fullImage().bytes();
  auto tooMany = good;
  // 101 is one more entry than the format allows.
  tooMany[2] = 101;
  auto headerPastEnd = good;
  // Offset 212 holds the header length.
  ImageBuilder::putLe32(headerPastEnd, 212, 0x7FFFFFFF);
  auto entryPastEnd = good;
  // 220 + 12 is the offset field of the first table row.
  ImageBuilder::putLe32(entryPastEnd, 220 + 12, 0xFFFFFFF0);
  // 100 bytes is shorter even than the 196-byte legacy header.
  std::vector<uint8_t> truncated(good.begin(), good.begin() + 100);
  for (const auto* bytes : {&tooMany, &headerPastEnd, &entryPastEnd, &truncated}) {
    auto outcome = checkBytes(*bytes);
    EXPECT_FALSE(outcome.passed());
    EXPECT_EQ(outcome.message, "The image file is incorrect!\t") << outcome.reason;
  }
}

TEST_F(ImageCheckTest, LegacyImageTakesItsPlatformFromTheModemLoader) {
  auto nxp = check(ImageBuilder().legacy().entry(kEntryRamInit, 8).entry(kEntryCpLoad, 5248));
  ASSERT_TRUE(nxp.passed()) << nxp.reason;
  EXPECT_EQ(nxp.image->platform, kPlatformNxp5209);
  // The legacy table starts at 36 and the header is 196 bytes: 160 bytes, or ten 16-byte rows.
  EXPECT_EQ(nxp.image->tableOffset, 36u);
  EXPECT_EQ(nxp.image->header.bytes.size(), 196u);

  auto family = check(ImageBuilder().legacy().entry(kEntryCpLoad, 5249).entry(kEntryCpLoad, 5248));
  ASSERT_TRUE(family.passed());
  EXPECT_EQ(family.image->platform, kPlatformFamily) << "the first type-7 entry decides";
}

TEST_F(ImageCheckTest, UnknownPlatformIsAskedForAndTheCheckGoesOn) {
  {
    // InSequence requires the message to come before the platform dialog.
    InSequence order;
    EXPECT_CALL(
        op_, showMessage("The platform of the image file is unknown, please select a platform!\t",
                         MessageButtons::kOk, _))
        .WillOnce(Return(MessageAnswer::kOk));
    // The dialog is called with kPlatformNxp5209, and its answer kPlatformSc6600 becomes the
    // image's platform.
    EXPECT_CALL(op_, choosePlatform(kPlatformNxp5209)).WillOnce(Return(kPlatformSc6600));
  }
  auto outcome = check(ImageBuilder().legacy().entry(kEntryXldr, 40));
  ASSERT_TRUE(outcome.passed()) << outcome.reason;
  EXPECT_EQ(outcome.image->platform, kPlatformSc6600);

  // A stored index outside the table counts as unknown; a dialog answer
  // outside 0-4 is taken as 0.
  EXPECT_CALL(op_, showMessage(_, _, _)).WillOnce(Return(MessageAnswer::kOk));
  EXPECT_CALL(op_, choosePlatform(_)).WillOnce(Return(9));
  // Stored index 7 is outside the table, so the dialog appears; its out-of-range answer 9 becomes
  // 0, which is kPlatformNxp5209.
  outcome = check(ImageBuilder().platform(7).entry(kEntryXldr, 40));
  ASSERT_TRUE(outcome.passed()) << outcome.reason;
  EXPECT_EQ(outcome.image->platform, kPlatformNxp5209);
}

TEST_F(ImageCheckTest, ImageAbove8MiBIsCrcedInAccumulatedPieces) {
  // A 9 MiB + 3 entry pushes the file past 0x800000, the size the test name links to piecewise
  // CRC.
  auto bytes = ImageBuilder().entry(kEntryFlash, 9 * 1024 * 1024 + 3).bytes();
  ASSERT_GT(bytes.size(), 0x800000u);
  ImageBuilder::writeImage(path_, bytes);
  ImageFile file;
  ASSERT_TRUE(file.open(path_));
  // The reference is one CRC over everything from offset 2 to the end.
  uint16_t onePiece = Crc16Xmodem::of(std::span<const uint8_t>(bytes).subspan(2));
  // The default piece size, exactly 8 MiB and an odd 4099 must all give the same CRC, so piece
  // boundaries do not change the result.
  EXPECT_EQ(imageCrcOfFile(file, 2, bytes.size() - 2), onePiece);
  EXPECT_EQ(imageCrcOfFile(file, 2, bytes.size() - 2, 0x800000), onePiece);
  EXPECT_EQ(imageCrcOfFile(file, 2, bytes.size() - 2, 4099), onePiece);
  EXPECT_TRUE(checkWith(kModeUsb, kTypeApModem).passed());
}

// A codec that can neither encode, decode nor match; a failed decode is what leads to "Unknown
// version".
class UndecodableCodec : public VersionCodec {
 public:
  std::optional<std::vector<uint8_t>> encode(std::string_view) const override {
    return std::nullopt;
  }
  std::optional<std::string> decode(std::span<const uint8_t>) const override {
    return std::nullopt;
  }
  bool matches(std::span<const uint8_t>, std::span<const uint8_t>) const override { return false; }
  std::string origin() const override { return "test"; }
};

TEST_F(ImageCheckTest, UndecodableVersionShowsUnknownVersion) {
  fullImage().writeTo(path_);
  DownloadOptions values;
  values.image = path_;
  UndecodableCodec codec;
  auto outcome = checkImage(values, op_, codec);
  ASSERT_TRUE(outcome.passed());
  EXPECT_EQ(outcome.image->versionText, "Unknown version");
  EXPECT_EQ(outcome.image->documentTitle, "phone.bin [Unknown version]");
}

// A broken image at a path longer than the settings hold, a good one at its
// 260-character prefix: the long path is refused, never cut to the other.
TEST_F(ImageCheckTest, APathLongerThanTheSettingsHoldIsRefusedAndAnEmptyOneNamed) {
  const std::string longPath = dir_.file(std::string(250, 'p') + ".bin");
  ASSERT_GT(longPath.size(), kMaxSettingText);
  // A good image sits at the 260-character prefix, so if the path were cut to fit, the check would
  // pass.
  fullImage().writeTo(longPath.substr(0, kMaxSettingText));
  // The long path itself holds a 3-byte file, which is not a valid image.
  ImageBuilder::writeImage(longPath, {1, 2, 3});
  DownloadOptions values;
  values.image = longPath;
  ImageCheckOutcome outcome = checkImage(values, op_, codec_);
  EXPECT_FALSE(outcome.passed());
  EXPECT_EQ(outcome.message, kImagePathTooLongMessage);
  EXPECT_EQ(outcome.reason, "the image path is " + std::to_string(longPath.size()) +
                                " characters long; the settings hold at most 260");
  // The field tells the caller which setting to point the user at.
  EXPECT_EQ(outcome.field, ImageRefusalField::kImagePath);

  // An empty path gets no dialog message, only a logged reason.
  values.image.clear();
  outcome = checkImage(values, op_, codec_);
  EXPECT_FALSE(outcome.passed());
  EXPECT_EQ(outcome.message, "");
  EXPECT_EQ(outcome.reason, "the Image setting is empty: no image file is chosen");
}

TEST_F(ImageCheckTest, ConfirmShowsRefusalsFocusesThePathAndKeepsThePreviousImage) {
  fullImage().writeTo(path_);
  DownloadOptions values;
  values.image = path_;
  // kept holds the last image that passed.
  std::shared_ptr<const CheckedImage> kept;
  ASSERT_TRUE(confirmImageCheck(values, op_, kept, codec_));
  ASSERT_TRUE(kept);
  // Every later failure must leave kept pointing at this same object.
  auto first = kept;

  {
    InSequence order;
    EXPECT_CALL(op_, showMessage("The image file is not matching of the download mode!\t",
                                 MessageButtons::kOk, _))
        .WillOnce(Return(MessageAnswer::kOk));
    EXPECT_CALL(op_, focusImagePath());
  }
  // An image without a boot part fails the USB-USB mode match.
  ImageBuilder().entry(kEntryCp, 5).writeTo(path_);
  values.downloadMode = kModeUsbUsb;
  EXPECT_FALSE(confirmImageCheck(values, op_, kept, codec_));
  EXPECT_EQ(kept, first);

  // A file that cannot be opened has no message of its own.
  EXPECT_CALL(op_, focusImagePath());
  values.image = dir_.file("missing.bin");
  auto outcome = checkImage(values, op_, codec_);
  EXPECT_EQ(outcome.message, "");
  EXPECT_NE(outcome.reason.find("missing.bin"), std::string::npos);
  EXPECT_FALSE(confirmImageCheck(values, op_, kept, codec_));
  EXPECT_EQ(kept, first);
  // A directory as the path is refused with its own reason.
  values.image = dir_.path().string();
  outcome = checkImage(values, op_, codec_);
  EXPECT_EQ(outcome.message, "");
  EXPECT_NE(outcome.reason.find("not a regular file"), std::string::npos) << outcome.reason;

  // The port count is checked last and leaves the image path alone.
  EXPECT_CALL(op_, showMessage("Please enter an integer between 0 and 8.", _, _))
      .WillOnce(Return(MessageAnswer::kOk));
  values.image = path_;
  values.downloadMode = kModeUsb;
  // A port count of 9 is outside 0 to 8, and any second focusImagePath call would exceed the
  // single one expected above.
  values.comUsbNum = 9;
  EXPECT_FALSE(confirmImageCheck(values, op_, kept, codec_));
  EXPECT_EQ(kept, first);
}

}  // namespace
}  // namespace zor
