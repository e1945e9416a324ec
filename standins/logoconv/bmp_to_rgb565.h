#pragma once
// A Windows bitmap file to the raw logo the phones show at start-up: a
// 32-bit little-endian byte count followed by the pixels, top row first, each
// as a little-endian RGB565 word. Only uncompressed bitmaps of 24 or 32 bits
// per pixel are taken; anything else, or a file that ends before its pixels
// do, is refused with a reason.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zor::logoconv {

// Larger pictures than this are refused before anything is allocated.
inline constexpr uint64_t kMaxLogoPixels = 16 * 1024 * 1024;

struct Conversion {
  std::vector<uint8_t> raw;  // the whole logo.raw when `error` is empty
  std::string error;
};

Conversion convertBitmap(std::span<const uint8_t> file);

}  // namespace zor::logoconv
