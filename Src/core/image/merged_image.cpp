/*
 * Reads and writes the header of a merged image. readImageLayout decides the layout from the first
 * bytes and bounds the header and table. parseMergedImageHeader runs that same check again, then
 * copies the header and reads the entry table from the copy. On the writing side,
 * imageHeaderLength sizes the header, layOutEntries places the entries' data after it,
 * serializeImageHeader builds the bytes with a zero CRC field, and storeImageCrc fills that field
 * in last.
 */
#include "image/merged_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "image/entry_types.h"
#include "image/little_endian.h"

namespace zor {

using detail::readLe16;
using detail::readLe32;
using detail::writeLe16;
using detail::writeLe32;

std::string_view describeImageFormatError(ImageFormatError error) {
  switch (error) {
    case ImageFormatError::kNone:
      return "no error";
    case ImageFormatError::kTruncated:
      return "the file ends inside its header";
    case ImageFormatError::kTooManyEntries:
      return "more than 100 entries";
    case ImageFormatError::kBadHeaderLength:
      return "the header length reaches past the end of the file or is above 8 MiB";
    case ImageFormatError::kTableOutsideHeader:
      return "the entry table does not fit inside the header";
    case ImageFormatError::kEntryOutsideFile:
      return "an entry reaches past the end of the file";
  }
  // Reached only for a value outside the enumerators, such as a cast integer.
  return "unknown error";
}

ImageLayoutRead readImageLayout(std::span<const uint8_t> probe, uint64_t fileSize) {
  ImageLayoutRead result;
  // Each failure clears any partly filled info, so a caller that tests `info` never sees a
  // half-read layout.
  auto fail = [&result](ImageFormatError error) {
    result.info.reset();
    result.error = error;
    return result;
  };
  // Both layouts need at least the legacy header; a shorter file cannot be
  // an image, whatever its first bytes say.
  if (probe.size() < kLegacyImageHeaderLength || fileSize < kLegacyImageHeaderLength) {
    return fail(ImageFormatError::kTruncated);
  }
  ImageLayoutInfo info;
  info.storedCrc = readLe16(probe.data() + kImageCrcOffset);
  info.entryCount = probe[kImageEntryCountOffset];
  if (info.entryCount > kImageMaxEntries) return fail(ImageFormatError::kTooManyEntries);

  // The mark is only looked for when the probe reaches past it, so a probe of 196 to 203 bytes is
  // always read as legacy.
  bool marked = probe.size() >= kImageFormatMarkOffset + kImageFormatMark.size() &&
                std::memcmp(probe.data() + kImageFormatMarkOffset, kImageFormatMark.data(),
                            kImageFormatMark.size()) == 0;
  if (marked) {
    // The current layout keeps its header length and platform just below offset 220, so a marked
    // probe must hold at least 220 bytes.
    if (probe.size() < kImageTableOffset) return fail(ImageFormatError::kTruncated);
    info.layout = ImageLayout::kCurrent;
    info.headerLength = readLe32(probe.data() + kImageHeaderLengthOffset);
    info.tableOffset = kImageTableOffset;
    info.storedPlatform = static_cast<int32_t>(readLe32(probe.data() + kImagePlatformOffset));
    // Both bounds matter: the file size keeps the later header read inside the file, and the 8 MiB
    // cap keeps the header copy small.
    if (info.headerLength > fileSize || info.headerLength > kImageMaxHeaderLength) {
      return fail(ImageFormatError::kBadHeaderLength);
    }
  } else {
    // A legacy header has a fixed length and no platform field, so storedPlatform stays empty.
    info.layout = ImageLayout::kLegacy;
    info.headerLength = kLegacyImageHeaderLength;
    info.tableOffset = kLegacyImageTableOffset;
  }
  // The sum is done in 64 bits. For a legacy image, 10 entries end at 36 + 160 = 196 and fit
  // exactly, while 11 end at 212 and are refused.
  uint64_t tableEnd = uint64_t{info.tableOffset} + uint64_t{kImageEntryBytes} * info.entryCount;
  if (tableEnd > info.headerLength) return fail(ImageFormatError::kTableOutsideHeader);
  result.info = info;
  return result;
}

MergedImageHeaderRead parseMergedImageHeader(std::span<const uint8_t> fileStart,
                                             uint64_t fileSize) {
  MergedImageHeaderRead result;
  ImageLayoutRead layout =
      readImageLayout(fileStart.first(std::min(fileStart.size(), kImageProbeBytes)), fileSize);
  if (!layout.info) {
    result.error = layout.error;
    return result;
  }
  const ImageLayoutInfo& info = *layout.info;
  if (fileStart.size() < info.headerLength) {
    result.error = ImageFormatError::kTruncated;
    return result;
  }

  MergedImageHeader header;
  header.info = info;
  header.bytes.assign(fileStart.begin(), fileStart.begin() + info.headerLength);
  header.entries.reserve(info.entryCount);
  for (unsigned i = 0; i < info.entryCount; ++i) {
    // Each row is 16 bytes: the type at byte 0, then size, load address and offset as 32-bit
    // values at 4, 8 and 12. Bytes 1-3 are not read.
    const uint8_t* row = header.bytes.data() + info.tableOffset + i * kImageEntryBytes;
    ImageEntry entry{row[0], readLe32(row + 4), readLe32(row + 8), readLe32(row + 12)};
    // The sum is done in 64 bits so that an offset near 4 GiB cannot wrap around and pass. Types
    // with no entryTypeInfo skip this check.
    if (entryTypeInfo(entry.type) != nullptr && uint64_t{entry.offset} + entry.size > fileSize) {
      result.error = ImageFormatError::kEntryOutsideFile;
      return result;
    }
    header.entries.push_back(entry);
  }
  result.header = std::move(header);
  return result;
}

uint32_t imageHeaderLength(size_t entryCount, bool logoSlot) {
  // For example, 3 entries with a logo slot give 220 + 16 × 4 = 284 bytes.
  return static_cast<uint32_t>(kImageTableOffset +
                               kImageEntryBytes * (entryCount + (logoSlot ? 1 : 0)));
}

void layOutEntries(std::vector<ImageEntry>& entries, uint32_t headerLength) {
  // The running offset is 64-bit, so the check sees a start past 4 GiB before it is cut to 32
  // bits. With a header of 284 bytes and sizes 100 and 50, the offsets are 284 and 384.
  uint64_t next = headerLength;
  for (auto& entry : entries) {
    if (next > UINT32_MAX) throw std::length_error("merged image larger than 4 GiB");
    entry.offset = static_cast<uint32_t>(next);
    next += entry.size;
  }
}

std::vector<uint8_t> serializeImageHeader(const ImageHeaderFields& fields) {
  if (fields.entries.size() > kImageMaxEntries) {
    throw std::length_error("a merged image holds at most 100 entries");
  }
  // The buffer is zero-filled, which leaves the CRC field, any logo slot row and unused padding as
  // zero.
  std::vector<uint8_t> bytes(imageHeaderLength(fields.entries.size(), fields.logoSlot), 0);
  bytes[kImageEntryCountOffset] = static_cast<uint8_t>(fields.entries.size());
  std::copy_n(fields.version.begin(), std::min(fields.version.size(), kImageVersionStoredBytes),
              bytes.begin() + kImageVersionOffset);
  std::copy_n(fields.mergeDate.begin(), std::min(fields.mergeDate.size(), kImageDateBytes),
              bytes.begin() + kImageDateOffset);
  std::copy(kImageFormatMark.begin(), kImageFormatMark.end(),
            bytes.begin() + kImageFormatMarkOffset);
  // The stored header length is the real size of the buffer, so a reader finds the table end
  // within it.
  writeLe32(bytes.data() + kImageHeaderLengthOffset, static_cast<uint32_t>(bytes.size()));
  writeLe32(bytes.data() + kImagePlatformOffset, static_cast<uint32_t>(fields.platform));
  uint8_t* row = bytes.data() + kImageTableOffset;
  for (const auto& entry : fields.entries) {
    row[0] = entry.type;
    writeLe32(row + 4, entry.size);
    writeLe32(row + 8, entry.loadAddress);
    writeLe32(row + 12, entry.offset);
    row += kImageEntryBytes;
  }
  return bytes;
}

void storeImageCrc(std::span<uint8_t> header, uint16_t crc) {
  if (header.size() < 2) throw std::length_error("image header shorter than its CRC field");
  writeLe16(header.data() + kImageCrcOffset, crc);
}

std::string imageDateText(int month, int day, int year) {
  char text[48];
  int n = std::snprintf(text, sizeof text, "%02d/%02d/%04d", month, day, year);
  // snprintf returns the length it would have written, so the count is capped to what the buffer
  // holds, and a negative result gives an empty string.
  return std::string(text, n > 0 ? std::min<size_t>(static_cast<size_t>(n), sizeof text - 1) : 0);
}

}  // namespace zor
