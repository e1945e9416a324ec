#pragma once
// A merged image file opened for reading, and the image CRC over it.
#include <cstdint>
#include <fstream>
#include <optional>
#include <span>
#include <string>

#include "image/merged_image.h"

namespace zor {

// The image check reads and CRCs a file in pieces of this size: memory stays
// bounded whatever the size of the image, and each piece is still in the CPU
// cache when the CRC runs over it, which keeps the check as fast as reading
// the file (with 8 MiB pieces every byte would come from memory twice).
inline constexpr size_t kImageCrcPieceBytes = 0x40000;

class ImageFile {
 public:
  // False when the file cannot be opened; `error()` then says why.
  bool open(const std::string& path);
  bool isOpen() const { return in_.is_open(); }
  uint64_t size() const { return size_; }
  const std::string& error() const { return error_; }

  // Reads exactly `out.size()` bytes from `offset`; false when the file
  // ends before or the read fails.
  bool readAt(uint64_t offset, std::span<uint8_t> out);

 private:
  std::ifstream in_;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
  std::string error_;
};

// Reads the first bytes of `file` to decide the layout, then the whole
// header, and parses it. `readFailed` tells a failed read (no header, no
// format error) from a malformed image.
struct ImageHeaderFromFile {
  MergedImageHeaderRead parsed;
  bool readFailed = false;
};
ImageHeaderFromFile readImageHeader(ImageFile& file);

// CRC-16/XMODEM of `length` bytes of `file` from `offset`, read in pieces of
// `pieceBytes` and accumulated piece by piece. Nothing when a read fails.
std::optional<uint16_t> imageCrcOfFile(ImageFile& file, uint64_t offset, uint64_t length,
                                       size_t pieceBytes = kImageCrcPieceBytes);

}  // namespace zor
