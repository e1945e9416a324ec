/*
 * Tests the merged image header parser and writer and the entry-type and platform tables. The
 * builder writes either the current layout or the legacy layout. The current layout has a 220-byte
 * fixed part, then 16-byte entry rows, then the entry data packed one after another. The legacy
 * layout has a table at offset 36 inside a 196-byte header. The parser returns either the header
 * with its info and entries or an ImageFormatError. The tests check the laid-out fields, refusal
 * of each kind of malformed header with its reason, and the label, side and title tables.
 */
#include "image/merged_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "image/entry_types.h"
#include "image/platform.h"
#include "image_builder.h"

namespace zor {
namespace {

using test::ImageBuilder;

// The whole vector is passed both as the bytes and as the file size, so the parser sees the
// complete file.
MergedImageHeaderRead parse(const std::vector<uint8_t>& image) {
  return parseMergedImageHeader(image, image.size());
}

TEST(MergedImage, WriterLaysOutHeaderTableAndData) {
  // One entry gives a header of 220 + 16 = 236 bytes, with the 1000 data bytes after it.
  auto image = ImageBuilder().entry(kEntryCp, 1000, 0x1234).platform(kPlatformSc6600).bytes();
  ASSERT_EQ(image.size(), 236u + 1000u);
  auto read = parse(image);
  ASSERT_TRUE(read.header) << describeImageFormatError(read.error);
  const auto& h = *read.header;
  EXPECT_EQ(h.info.layout, ImageLayout::kCurrent);
  EXPECT_EQ(h.info.entryCount, 1u);
  EXPECT_EQ(h.info.headerLength, 236u);
  EXPECT_EQ(h.info.tableOffset, 220u);
  EXPECT_EQ(h.info.storedPlatform, kPlatformSc6600);
  EXPECT_EQ(h.bytes.size(), 236u);
  ASSERT_EQ(h.entries.size(), 1u);
  // The row holds the entry type, the size 1000, the 0x1234 given to the builder, and data offset
  // 236.
  EXPECT_EQ(h.entries[0], (ImageEntry{kEntryCp, 1000, 0x1234, 236}));

  // Fixed fields: the version 1.2.300.4, the date, the format mark.
  const uint8_t version[] = {0x01, 0x02, 0x2C, 0x01, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(image.data() + 3, version, sizeof version), 0);
  // The date takes the 10 bytes from offset 13, and byte 23 after it is zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data() + 13), 10), "03/05/2010");
  EXPECT_EQ(image[23], 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(image.data() + 196), "1.0.0.1");
  EXPECT_EQ(imageDateText(3, 5, 2010), "03/05/2010");
}

TEST(MergedImage, LogoSlotAddsAZeroRowAndEntriesFollowEachOther) {
  // Two rows plus the logo row make a 268-byte header.
  auto image = ImageBuilder().entry(kEntryXldr, 10).entry(kEntryFlash, 20).logoSlot().bytes();
  auto read = parse(image);
  ASSERT_TRUE(read.header);
  const auto& h = *read.header;
  EXPECT_EQ(h.info.headerLength, 220u + 16u * 3u);
  EXPECT_EQ(h.entries[0].offset, h.info.headerLength);
  EXPECT_EQ(h.entries[1].offset, h.info.headerLength + 10);
  // Bytes 252 to 267 are the third row, the logo slot, and all must be zero.
  for (size_t i = 220 + 32; i < 220 + 48; ++i) EXPECT_EQ(image[i], 0) << i;
}

TEST(MergedImage, LegacyLayoutHasA196ByteHeaderAndNoPlatform) {
  auto image = ImageBuilder().legacy().entry(kEntryRamInit, 4).entry(kEntryCpLoad, 5248).bytes();
  auto read = parse(image);
  ASSERT_TRUE(read.header);
  EXPECT_EQ(read.header->info.layout, ImageLayout::kLegacy);
  EXPECT_EQ(read.header->info.headerLength, 196u);
  EXPECT_EQ(read.header->info.tableOffset, 36u);
  EXPECT_FALSE(read.header->info.storedPlatform);
  // The second entry's data starts at 200: the 196-byte header plus the first entry's 4 bytes.
  EXPECT_EQ(read.header->entries[1], (ImageEntry{kEntryCpLoad, 5248, 0, 200}));

  // Shorter than the 224 bytes a reader looks at, and still an image.
  auto small = ImageBuilder().legacy().entry(kEntryCp, 3).bytes();
  ASSERT_LT(small.size(), kImageProbeBytes);
  EXPECT_TRUE(parse(small).header);
}

// One table of malformed images: each is refused with its reason, and the
// parser is given exactly the file's bytes, so a read past them is caught
// by the sanitizers.
TEST(MergedImage, MalformedHeadersAreRefused) {
  // The base has two rows and a 252-byte header, followed by 32 data bytes: 284 bytes in all.
  auto base = ImageBuilder().entry(kEntryXldr, 16).entry(kEntryCp, 16).bytes();
  auto putLe32 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) {
    ImageBuilder::putLe32(v, at, x);
  };
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    ImageFormatError error;
  };
  // The offsets used below: 195 ends inside the legacy header, and 212 is the header length. 240
  // falls short of the 252-byte table end, and 3 rows need 268 bytes. 232 is row one's offset
  // field, and 240 is row two's size field, where 17 runs one byte past the end.
  const Case cases[] = {
      {"empty file", [](auto& v) { v.clear(); }, ImageFormatError::kTruncated},
      {"ends inside the legacy header", [](auto& v) { v.resize(195); },
       ImageFormatError::kTruncated},
      {"marked but ends before the platform field", [](auto& v) { v.resize(210); },
       ImageFormatError::kTruncated},
      {"101 entries", [](auto& v) { v[2] = 101; }, ImageFormatError::kTooManyEntries},
      {"255 entries", [](auto& v) { v[2] = 255; }, ImageFormatError::kTooManyEntries},
      {"header length past the end",
       [&](auto& v) { putLe32(v, 212, static_cast<uint32_t>(v.size() + 1)); },
       ImageFormatError::kBadHeaderLength},
      {"header length 4 GiB", [&](auto& v) { putLe32(v, 212, 0xFFFFFFFF); },
       ImageFormatError::kBadHeaderLength},
      {"header length smaller than the table", [&](auto& v) { putLe32(v, 212, 240); },
       ImageFormatError::kTableOutsideHeader},
      {"header length zero", [&](auto& v) { putLe32(v, 212, 0); },
       ImageFormatError::kTableOutsideHeader},
      {"more entries than the header holds", [](auto& v) { v[2] = 3; },
       ImageFormatError::kTableOutsideHeader},
      {"entry offset past the end", [&](auto& v) { putLe32(v, 220 + 12, 0xFFFFFFF0); },
       ImageFormatError::kEntryOutsideFile},
      {"entry size past the end", [&](auto& v) { putLe32(v, 236 + 4, 17); },
       ImageFormatError::kEntryOutsideFile},
      {"legacy layout with 11 entries",
       [](auto& v) {
         // Overwriting the mark at 196 makes the parser read the header as legacy; 11 rows then
         // need 36 + 176 = 212 bytes, which is more than 196.
         v[196] = 'x';
         v[2] = 11;
       },
       ImageFormatError::kTableOutsideHeader},
  };
  for (const auto& c : cases) {
    auto image = base;
    c.damage(image);
    auto read = parse(image);
    EXPECT_FALSE(read.header) << c.name;
    EXPECT_EQ(read.error, c.error) << c.name << ": " << describeImageFormatError(read.error);
  }
}

TEST(MergedImage, HeaderLargerThanTheBytesGivenIsTruncated) {
  auto image = ImageBuilder().entry(kEntryCp, 100).bytes();
  // Only 230 bytes are given, although the header claims 236.
  std::span<const uint8_t> firstBytes(image.data(), 230);
  EXPECT_EQ(parseMergedImageHeader(firstBytes, image.size()).error, ImageFormatError::kTruncated);
}

TEST(MergedImage, EntriesOfOtherTypesAreKeptButNeverChecked) {
  auto image = ImageBuilder().entry(kEntryCp, 8).entry(0, 0).entry(13, 0).bytes();
  // Rows start at 236 and 252; + 12 is the offset field and + 4 the size field.
  ImageBuilder::putLe32(image, 220 + 16 + 12, 0xFFFFFF00);  // type 0, wild offset
  ImageBuilder::putLe32(image, 220 + 32 + 4, 0xFFFFFF00);   // type 13, wild size
  auto read = parse(image);
  ASSERT_TRUE(read.header) << describeImageFormatError(read.error);
  EXPECT_EQ(read.header->entries.size(), 3u);
}

TEST(MergedImage, WriterRefusesMoreThan100Entries) {
  ImageHeaderFields fields;
  fields.entries.resize(101);
  EXPECT_THROW(serializeImageHeader(fields), std::length_error);
  fields.entries.resize(100);
  // 100 rows of 16 bytes after the 220-byte fixed part.
  EXPECT_EQ(serializeImageHeader(fields).size(), 220u + 1600u);
}

TEST(EntryTypesAndPlatforms, TablesGiveLabelsSidesAndTexts) {
  EXPECT_EQ(entryTypeLabel(1), "(RAMInit)");
  EXPECT_EQ(entryTypeLabel(7), "(CPLoad)");
  EXPECT_EQ(entryTypeLabel(12), "(ModemNV1)");
  EXPECT_EQ(entryTypeLabel(0), "");
  EXPECT_EQ(entryTypeLabel(13), "");
  // Boot types are 1 to 2, AP types 3 to 6 and modem types 7 to 12; types 0, 13 and 14 belong to
  // no side.
  for (unsigned t = 0; t <= 14; ++t) {
    EXPECT_EQ(isBootEntry(t), t == 1 || t == 2) << t;
    EXPECT_EQ(isApEntry(t), t >= 3 && t <= 6) << t;
    EXPECT_EQ(isModemEntry(t), t >= 7 && t <= 12) << t;
  }
  EXPECT_EQ(downloadWindowTitle(0), "ImageDownload(GSM/EGPRS(NXP5209))");
  EXPECT_EQ(downloadWindowTitle(4), "ImageDownload(Dual Module(QC6085+SC6600))");
  // -2 gets a combined title, while -1 and 5 fall back to the plain one.
  EXPECT_EQ(downloadWindowTitle(-2),
            "ImageDownload(CDMA 1X(QC6020)/ EVDO 1X(QC6085)/ Dual GSM/GPRS(SC6600))");
  EXPECT_EQ(downloadWindowTitle(-1), "ImageDownload");
  EXPECT_EQ(downloadWindowTitle(5), "ImageDownload");
}

}  // namespace
}  // namespace zor
