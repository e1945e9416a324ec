/*
 * Checks a bitmap's headers one by one and refuses, with a reason, at the first thing it cannot
 * take. It then writes the logo: four bytes of little-endian pixel-byte count, followed by every
 * row, top first, as RGB565 words. All sizes are checked in 64-bit arithmetic against
 * kMaxLogoPixels and the file length before the output is allocated or any pixel is read.
 */
#include "bmp_to_rgb565.h"

namespace zor::logoconv {
namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr uint32_t kMinInfoHeaderBytes = 40;
constexpr uint32_t kUncompressed = 0;

// Little-endian word at `at`; callers have already checked that the four bytes are there, as span
// indexing has no bounds check.
uint32_t le32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t le16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// A refusal is a result with an empty raw and a non-empty error.
Conversion refuse(std::string why) {
  return Conversion{{}, std::move(why)};
}

}  // namespace

Conversion convertBitmap(std::span<const uint8_t> file) {
  if (file.size() < kFileHeaderBytes + kMinInfoHeaderBytes || file[0] != 'B' || file[1] != 'M') {
    return refuse("not a bitmap file");
  }
  const uint32_t pixelOffset = le32(file, 10);
  const uint32_t infoBytes = le32(file, 14);
  if (infoBytes < kMinInfoHeaderBytes || kFileHeaderBytes + infoBytes > file.size()) {
    return refuse("unsupported bitmap header");
  }
  const auto width = static_cast<int32_t>(le32(file, 18));
  const auto height = static_cast<int32_t>(le32(file, 22));
  const uint16_t planes = le16(file, 26);
  const uint16_t bits = le16(file, 28);
  const uint32_t compression = le32(file, 30);
  if (planes != 1 || (bits != 24 && bits != 32)) {
    return refuse("only bitmaps of 24 or 32 bits per pixel are taken");
  }
  if (compression != kUncompressed) return refuse("compressed bitmaps are not taken");
  // A negative height marks rows stored top first.
  const bool topFirst = height < 0;
  // Negating in 64 bits keeps even the most negative height representable; its row count then
  // fails the pixel limit.
  const uint64_t rows = topFirst ? static_cast<uint64_t>(-static_cast<int64_t>(height))
                                 : static_cast<uint64_t>(height);
  if (width <= 0 || rows == 0) return refuse("the bitmap has no pixels");
  const uint64_t columns = static_cast<uint64_t>(width);
  if (columns * rows > kMaxLogoPixels) return refuse("the bitmap is too large for a logo");

  // Rows are padded to a multiple of four bytes: 3 pixels of 24 bits are 9 bytes, stored as (72 +
  // 31) / 32 * 4 = 12.
  const uint64_t stride = (columns * bits + 31) / 32 * 4;
  if (pixelOffset < kFileHeaderBytes + infoBytes || pixelOffset + stride * rows > file.size()) {
    return refuse("the bitmap file ends before its pixels do");
  }

  const uint64_t pixelBytes = columns * rows * 2;
  Conversion out;
  out.raw.resize(4 + pixelBytes);
  // A 3 by 2 logo has 12 pixel bytes, so the count is written as 0C 00 00 00.
  for (int i = 0; i < 4; ++i) out.raw[i] = static_cast<uint8_t>(pixelBytes >> (8 * i));
  uint8_t* to = out.raw.data() + 4;
  const size_t pixelSize = bits / 8;
  for (uint64_t row = 0; row < rows; ++row) {
    // A bottom-first file stores the top row last, so output row 0 reads stored row rows - 1.
    const uint64_t stored = topFirst ? row : rows - 1 - row;
    const uint8_t* from = file.data() + pixelOffset + stored * stride;
    for (uint64_t column = 0; column < columns; ++column, from += pixelSize) {
      // Stored blue, green, red (and a fourth byte we ignore).
      const unsigned blue = from[0], green = from[1], red = from[2];
      // Keeps the top 5, 6 and 5 bits: red 0xFF, green 0x80 and blue 0x00 give 0xFC00, written as
      // 00 FC.
      const auto word = static_cast<uint16_t>((red >> 3) << 11 | (green >> 2) << 5 | blue >> 3);
      *to++ = static_cast<uint8_t>(word);
      *to++ = static_cast<uint8_t>(word >> 8);
    }
  }
  return out;
}

}  // namespace zor::logoconv
