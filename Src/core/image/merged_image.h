#pragma once
// The merged image: header, entry table and the entries' data back to back.
// All numbers little-endian. Readers accept the current layout (format mark
// "1.0.0.1" at offset 196, header length at 212, platform at 216, table at
// 220) and the legacy one (196-byte header, table at 36, no platform); the
// writer produces the current layout only.
//
// An image is untrusted input: the parser checks every length and offset
// against the bytes it was given and the size of the file, and reports what
// is wrong instead of reading past either.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zor {

inline constexpr size_t kImageCrcOffset = 0;
inline constexpr size_t kImageEntryCountOffset = 2;
inline constexpr size_t kImageVersionOffset = 3;
inline constexpr size_t kImageVersionOfferedBytes = 31;  // what a codec may decode
inline constexpr size_t kImageVersionStoredBytes = 9;    // what survives the writer
inline constexpr size_t kImageDateOffset = 13;
inline constexpr size_t kImageDateBytes = 15;
inline constexpr size_t kImageFormatMarkOffset = 196;
inline constexpr size_t kImageHeaderLengthOffset = 212;
inline constexpr size_t kImagePlatformOffset = 216;
inline constexpr size_t kImageTableOffset = 220;
inline constexpr size_t kLegacyImageTableOffset = 36;
inline constexpr size_t kLegacyImageHeaderLength = 196;
inline constexpr size_t kImageEntryBytes = 16;
inline constexpr size_t kImageMaxEntries = 100;
// The writer's header is under 2 KiB; a header length above this bound is
// refused so that no header copy grows with whatever a file claims.
inline constexpr uint32_t kImageMaxHeaderLength = 0x800000;
// Readers always look at this many bytes to decide the layout.
inline constexpr size_t kImageProbeBytes = 224;
inline constexpr std::string_view kImageFormatMark{"1.0.0.1\0", 8};

enum class ImageLayout { kCurrent, kLegacy };

struct ImageEntry {
  uint8_t type = 0;
  uint32_t size = 0;
  uint32_t loadAddress = 0;
  uint32_t offset = 0;  // of the entry's data from the start of the file
  bool operator==(const ImageEntry&) const = default;
};

enum class ImageFormatError {
  kNone,
  kTruncated,           // the file ends inside its header
  kTooManyEntries,      // entry count above 100
  kBadHeaderLength,     // header length past the end of the file or above 8 MiB
  kTableOutsideHeader,  // table start + 16 x count beyond the header length
  kEntryOutsideFile,    // an entry's data reaches past the end of the file
};

// A short English description for logs and the command line.
std::string_view describeImageFormatError(ImageFormatError error);

// What the first bytes of a file say about its layout.
struct ImageLayoutInfo {
  ImageLayout layout = ImageLayout::kLegacy;
  uint16_t storedCrc = 0;
  unsigned entryCount = 0;
  uint32_t headerLength = 0;
  uint32_t tableOffset = 0;
  std::optional<int32_t> storedPlatform;  // current layout only
};

struct ImageLayoutRead {
  std::optional<ImageLayoutInfo> info;
  ImageFormatError error = ImageFormatError::kNone;
};

// Decides the layout from the first bytes of a file of `fileSize` bytes
// (`probe` holds up to kImageProbeBytes of them; fewer when the file is
// shorter). Checks the entry count, that the header fits in the file and that
// the table fits in the header.
ImageLayoutRead readImageLayout(std::span<const uint8_t> probe, uint64_t fileSize);

struct MergedImageHeader {
  ImageLayoutInfo info;
  std::vector<ImageEntry> entries;  // entryCount of them, in table order
  std::vector<uint8_t> bytes;       // the header copy, headerLength bytes

  // The bytes a version codec is offered (31 from offset 3).
  std::span<const uint8_t> versionBytes() const {
    return std::span<const uint8_t>(bytes).subspan(kImageVersionOffset, kImageVersionOfferedBytes);
  }
};

struct MergedImageHeaderRead {
  std::optional<MergedImageHeader> header;
  ImageFormatError error = ImageFormatError::kNone;
};

// Parses header and entry table from `fileStart`, the first bytes of a file
// of `fileSize` bytes (at least the header length of them, else kTruncated).
// Entries of types 1-12 must lie inside the file; other types are kept as
// they are and never checked, since nothing reads them.
MergedImageHeaderRead parseMergedImageHeader(std::span<const uint8_t> fileStart, uint64_t fileSize);

// --- Writing -------------------------------------------------------------

// Header length for `entryCount` entries; a logo slot adds one zero row.
uint32_t imageHeaderLength(size_t entryCount, bool logoSlot);

struct ImageHeaderFields {
  std::vector<uint8_t> version;  // encoded; bytes past the ninth are cut off
  std::string mergeDate;         // "MM/DD/YYYY"; cut to 15 characters
  int32_t platform = 0;
  bool logoSlot = false;
  std::vector<ImageEntry> entries;  // at most 100
};

// Gives each entry the offset that follows the header and the entries
// before it. Throws std::length_error when they do not fit in 32 bits.
void layOutEntries(std::vector<ImageEntry>& entries, uint32_t headerLength);

// The header bytes, CRC field zero. Throws std::length_error for more than
// 100 entries.
std::vector<uint8_t> serializeImageHeader(const ImageHeaderFields& fields);

// Stores the image CRC at offset 0 of `header` (at least 2 bytes).
void storeImageCrc(std::span<uint8_t> header, uint16_t crc);

// The merge date text "%02d/%02d/%04d" of month, day and year.
std::string imageDateText(int month, int day, int year);

}  // namespace zor
