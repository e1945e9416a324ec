#pragma once
// Small bitmap files for tests, written the way paint programs store them.
#include <cstdint>
#include <vector>

namespace zor::test {

struct Bgr {
  uint8_t blue, green, red;
};

// An uncompressed bitmap of `bits` (24 or 32) per pixel; `pixels` row by row,
// top row first. Rows are stored bottom first unless `topFirst`.
inline std::vector<uint8_t> makeBitmap(int width, int height, int bits,
                                       const std::vector<Bgr>& pixels, bool topFirst = false) {
  const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  const uint32_t offset = 54;
  std::vector<uint8_t> file(offset + stride * height, 0);
  auto put32 = [&file](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, offset);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(topFirst ? -height : height));
  file[26] = 1;
  file[28] = static_cast<uint8_t>(bits);
  for (int row = 0; row < height; ++row) {
    const int stored = topFirst ? row : height - 1 - row;
    uint8_t* at = file.data() + offset + stride * stored;
    for (int column = 0; column < width; ++column) {
      const Bgr& p = pixels[static_cast<size_t>(row * width + column)];
      at[0] = p.blue;
      at[1] = p.green;
      at[2] = p.red;
      at += bits / 8;
    }
  }
  return file;
}

}  // namespace zor::test
