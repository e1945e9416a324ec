/*
 * Assembles a merged image in memory as the chained setters describe it, either in the current
 * header layout or the legacy one. Each entry gets its offset from layOutEntries, then its content
 * as a pattern of bytes. The CRC goes in last, over the finished bytes. bytes() can be called any
 * number of times and leaves the builder unchanged.
 */
#pragma once
// Builds merged images for tests: current or legacy layout, entries filled
// with a byte pattern that differs from entry to entry, CRC stored. Header
// only, so any test that links zor_core can use it.
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "image/crc16.h"
#include "image/merged_image.h"
#include "image/version_codec.h"

namespace zor::test {

class ImageBuilder {
 public:
  // The offset is left 0 here; bytes() gives every entry its place once the header length is
  // known.
  ImageBuilder& entry(uint8_t type, uint32_t size, uint32_t loadAddress = 0) {
    entries_.push_back(ImageEntry{type, size, loadAddress, 0});
    return *this;
  }
  ImageBuilder& platform(int32_t index) {
    platform_ = index;
    return *this;
  }
  // The text goes through the built-in codec; anything it refuses throws std::invalid_argument and
  // leaves the earlier version in place.
  ImageBuilder& version(std::string_view text) {
    auto bytes = BuiltInVersionCodec().encode(text);
    if (!bytes) throw std::invalid_argument("not a version: " + std::string(text));
    version_ = *bytes;
    return *this;
  }
  ImageBuilder& logoSlot() {
    logoSlot_ = true;
    return *this;
  }
  // The older layout: 196-byte header, table at 36, no format mark, no platform.
  ImageBuilder& legacy() {
    legacy_ = true;
    return *this;
  }

  std::vector<uint8_t> bytes() const {
    // The entries are copied so that laying them out does not change the builder.
    std::vector<ImageEntry> entries = entries_;
    std::vector<uint8_t> image;
    if (legacy_) {
      image.assign(kLegacyImageHeaderLength, 0);
      layOutEntries(entries, kLegacyImageHeaderLength);
      image[kImageEntryCountOffset] = static_cast<uint8_t>(entries.size());
      std::copy(version_.begin(), version_.end(), image.begin() + kImageVersionOffset);
      for (size_t i = 0; i < entries.size(); ++i) {
        // Each row holds the type in its first byte, then size, load address and offset as
        // little-endian u32 at +4, +8 and +12. Rows must fit inside the 196-byte header, or it
        // throws std::length_error.
        size_t row = kLegacyImageTableOffset + i * kImageEntryBytes;
        if (row + kImageEntryBytes > image.size()) throw std::length_error("legacy table full");
        image[row] = entries[i].type;
        putLe32(image, row + 4, entries[i].size);
        putLe32(image, row + 8, entries[i].loadAddress);
        putLe32(image, row + 12, entries[i].offset);
      }
    } else {
      ImageHeaderFields fields;
      fields.version = version_;
      fields.mergeDate = "03/05/2010";
      fields.platform = platform_;
      fields.logoSlot = logoSlot_;
      // The header length depends on the number of entries and the logo slot, so it is worked out
      // before the offsets.
      layOutEntries(entries, imageHeaderLength(entries.size(), logoSlot_));
      fields.entries = entries;
      image = serializeImageHeader(fields);
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      for (uint32_t j = 0; j < entries[i].size; ++j) {
        // Byte j of entry i is (j×7 + i×31 + type) mod 256, so neighbouring entries differ. For
        // example, entry 1 of type 3 has 2×7 + 31 + 3 = 48 at byte 2.
        image.push_back(static_cast<uint8_t>(j * 7 + i * 31 + entries[i].type));
      }
    }
    // The CRC is worked out only after the last byte is in, so it covers the whole image.
    restoreImageCrc(image);
    return image;
  }

  void writeTo(const std::string& path) const { writeImage(path, bytes()); }

  static void restoreImageCrc(std::vector<uint8_t>& image) {
    // The CRC covers every byte from offset 2 on. After a test alters the image, calling this
    // again makes the CRC fit once more.
    storeImageCrc(image, Crc16Xmodem::of(std::span<const uint8_t>(image).subspan(2)));
  }

  static void writeImage(const std::string& path, const std::vector<uint8_t>& image) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
  }

  static void putLe32(std::vector<uint8_t>& image, size_t at, uint32_t value) {
    // at() throws std::out_of_range when the four bytes would run past the end.
    for (int i = 0; i < 4; ++i) image.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
  }

 private:
  std::vector<ImageEntry> entries_;
  std::vector<uint8_t> version_{1, 2, 0x2C, 0x01, 4, 0, 0, 0};
  int32_t platform_ = 0;
  bool logoSlot_ = false;
  bool legacy_ = false;
};

}  // namespace zor::test
