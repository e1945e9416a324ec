/*
 * Tests convertBitmap, which turns a 24- or 32-bit uncompressed bitmap into a byte length followed
 * by RGB565 pixels, top row first. Bad inputs leave an error and no bytes. The logoconv program is
 * also run on a file: a good bitmap gives the same raw bytes in the output file. A bad one exits
 * with 1 and leaves neither the output nor a ".part" file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitmap_fixture.h"
#include "bmp_to_rgb565.h"
#include "temp_dir.h"
#include "zor/platform/process.h"

namespace zor::logoconv {
namespace {

using test::Bgr;
using test::makeBitmap;

// White, pure red, pure green, pure blue in a 2 x 2 picture (top row first),
// so the row order and the channel order both show.
const std::vector<Bgr> kFourColours{
    {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0xFF}, {0x00, 0xFF, 0x00}, {0xFF, 0x00, 0x00}};
// A 4-byte length of the pixel data (4 pixels × 2 = 8) comes first. Each pixel is then a
// low-byte-first RGB565 word: white 0xFFFF, red 0xF800 as 00 F8, green 0x07E0 as E0 07, blue
// 0x001F as 1F 00.
const std::vector<uint8_t> kFourColoursRaw{8,    0,    0,    0,  // length
                                           0xFF, 0xFF, 0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00};

TEST(LogoConverterTest, ConvertsBothDepthsAndBothRowOrders) {
  for (int bits : {24, 32}) {
    for (bool topFirst : {false, true}) {
      // Output must be the same for both depths and both stored row orders.
      auto conversion = convertBitmap(makeBitmap(2, 2, bits, kFourColours, topFirst));
      EXPECT_EQ(conversion.error, "") << bits << " bits, top first " << topFirst;
      EXPECT_EQ(conversion.raw, kFourColoursRaw) << bits << " bits, top first " << topFirst;
    }
  }
}

TEST(LogoConverterTest, RowPaddingIsSkipped) {
  // 3 pixels of 24 bits leave 3 padding bytes at the end of each row.
  std::vector<Bgr> pixels(6, Bgr{0x08, 0x04, 0x10});
  // Each row holds 3 × 3 = 9 bytes of pixels, stored in a 12-byte stride. The output must hold 6
  // pixels, 12 bytes, after the length.
  auto conversion = convertBitmap(makeBitmap(3, 2, 24, pixels));
  ASSERT_EQ(conversion.error, "");
  ASSERT_EQ(conversion.raw.size(), 4u + 12u);
  for (size_t at = 4; at < conversion.raw.size(); at += 2) {
    // Each channel keeps its top bits. Red 0x10 >> 3 = 2 goes to bits 11 to 15, green 0x04 >> 2 =
    // 1 to bits 5 to 10, and blue 0x08 >> 3 = 1 to bits 0 to 4, giving 0x1021.
    EXPECT_EQ(conversion.raw[at] | conversion.raw[at + 1] << 8, (0x10 >> 3) << 11 | 1 << 5 | 1);
  }
}

TEST(LogoConverterTest, RefusesWhatIsNotAnUncompressedDeepBitmap) {
  const auto good = makeBitmap(2, 2, 24, kFourColours);
  // Each case changes one byte of a valid file. Offset 28 is the bit count and 30 the standard
  // compression field. Offset 18 is the width, whose top byte sits at 21.
  auto with = [&good](size_t at, uint8_t value) {
    auto bytes = good;
    bytes[at] = value;
    return bytes;
  };
  auto truncated = good;
  truncated.resize(good.size() - 1);
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases{
      {"not BM", with(0, 'X')},
      {"8 bits", with(28, 8)},
      {"compressed", with(30, 1)},
      {"zero width", with(18, 0)},
      {"pixels past the end", truncated},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
      {"huge", with(21, 0x7F)},
  };
  // Every bad input must give a nonempty error and no output bytes.
  for (const auto& [name, bytes] : cases) {
    auto conversion = convertBitmap(bytes);
    EXPECT_NE(conversion.error, "") << name;
    EXPECT_TRUE(conversion.raw.empty()) << name;
  }
}

TEST(LogoConverterProgramTest, WritesLogoRawAndLeavesNothingForABadBitmap) {
  test::TempDir dir;
  const auto good = makeBitmap(2, 2, 32, kFourColours);
  test::writeFile(dir.file("logo.bmp"), std::string(good.begin(), good.end()));
  // The arguments are the output path, "0", "0" and the input bitmap.
  auto run =
      platform::runProcess(LOGOCONV_PATH, {dir.file("logo.raw"), "0", "0", dir.file("logo.bmp")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(test::readFile(dir.file("logo.raw")),
            std::string(kFourColoursRaw.begin(), kFourColoursRaw.end()));

  test::writeFile(dir.file("bad.bmp"), "BM not really");
  run = platform::runProcess(LOGOCONV_PATH, {dir.file("bad.raw"), "0", "0", dir.file("bad.bmp")});
  EXPECT_EQ(run.exitCode, 1);
  // A refused bitmap leaves no output and no ".part" file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.file("bad.raw")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("bad.raw.part")));
}

}  // namespace
}  // namespace zor::logoconv
