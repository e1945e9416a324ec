// Feeds arbitrary bytes to the merged image header and entry table parser,
// as a whole file and as the first bytes of a longer one, and checks what it
// accepts against the bounds it promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "image/entry_types.h"
#include "image/merged_image.h"
#include "image/version_codec.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

void parseAndVerify(std::span<const uint8_t> bytes, uint64_t fileSize) {
  zor::MergedImageHeaderRead read = zor::parseMergedImageHeader(bytes, fileSize);
  require(read.header.has_value() == (read.error == zor::ImageFormatError::kNone));
  if (!read.header) return;
  const zor::MergedImageHeader& h = *read.header;
  require(h.info.entryCount <= zor::kImageMaxEntries);
  require(h.entries.size() == h.info.entryCount);
  require(h.bytes.size() == h.info.headerLength);
  require(h.info.headerLength <= fileSize && h.info.headerLength <= bytes.size());
  require(h.info.tableOffset + zor::kImageEntryBytes * h.info.entryCount <= h.info.headerLength);
  for (const zor::ImageEntry& e : h.entries) {
    if (zor::entryTypeInfo(e.type) != nullptr) require(uint64_t{e.offset} + e.size <= fileSize);
  }
  zor::BuiltInVersionCodec codec;
  auto text = codec.decode(h.versionBytes());
  if (text) require(codec.encode(*text).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  parseAndVerify(bytes, size);
  parseAndVerify(bytes, uint64_t{size} + 0x10000);
  if (size > 0) parseAndVerify(bytes.first(size - 1), size);
  return 0;
}
