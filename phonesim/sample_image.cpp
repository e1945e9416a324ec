/*
 * Builds a merged-image buffer: a serialized header, then each entry's payload filled with a
 * position pattern, then a CRC-16 stored into the image. The entry list is laid out against the
 * header length before the header is serialized from it.
 */
#include "sample_image.h"

#include <fstream>
#include <span>

#include "image/crc16.h"
#include "image/entry_types.h"
#include "image/merged_image.h"
#include "image/version_codec.h"

namespace zor::sim {

std::vector<uint8_t> sampleImageVersion(const SampleImageRecipe& recipe) {
  // If the version cannot be encoded, eight zero bytes stand in.
  return BuiltInVersionCodec().encode(recipe.version).value_or(std::vector<uint8_t>(8, 0));
}

std::vector<uint8_t> makeSampleImage(const SampleImageRecipe& recipe) {
  // With the default scaleKiB of 1024, unit is 131072, so the flash entry (unit*8) is 1 MiB, the
  // largest entry.
  const uint32_t unit = recipe.scaleKiB * 1024 / 8;
  std::vector<ImageEntry> entries;
  if (recipe.bootPart) {
    entries.push_back({kEntryRamInit, 6 * 1024, 0x40000000, 0});
    entries.push_back({kEntryUsbLoad, 20 * 1024, 0x40010000, 0});
  }
  entries.push_back({kEntryXldr, unit / 2, 0x00000000, 0});
  entries.push_back({kEntryIpl, unit, 0x00020000, 0});
  entries.push_back({kEntryFlash, unit * 8, 0x00100000, 0});
  // The modem loader of an NXP5209 image has its own well-known size.
  entries.push_back({kEntryCpLoad, recipe.platform == 0 ? 5248u : unit / 4, 0x80000000, 0});
  entries.push_back({kEntryCp, unit * 4, 0x80100000, 0});

  ImageHeaderFields fields;
  fields.version = sampleImageVersion(recipe);
  fields.mergeDate = imageDateText(12, 12, 2026);
  fields.platform = recipe.platform;
  // The header length depends on the entry count, so the layout is done before fields.entries
  // takes the laid-out copies.
  layOutEntries(entries, imageHeaderLength(entries.size(), false));
  fields.entries = entries;
  std::vector<uint8_t> image = serializeImageHeader(fields);
  for (size_t i = 0; i < entries.size(); ++i) {
    for (uint32_t j = 0; j < entries[i].size; ++j) {
      // Each byte is (j*13 + i*29 + type) mod 256, so an entry's first byte equals its type plus
      // i*29.
      image.push_back(static_cast<uint8_t>(j * 13 + i * 29 + entries[i].type));
    }
  }
  // The CRC covers every byte except the first two.
  storeImageCrc(image, Crc16Xmodem::of(std::span<const uint8_t>(image).subspan(2)));
  return image;
}

bool writeSampleImage(const std::string& path, const SampleImageRecipe& recipe) {
  const std::vector<uint8_t> image = makeSampleImage(recipe);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()),
            static_cast<std::streamsize>(image.size()));
  // False when the file could not be opened or the write failed.
  return static_cast<bool>(out);
}

}  // namespace zor::sim
