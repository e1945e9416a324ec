/*
 * Reads and writes the 13 merge rows in the settings file. Each row has a FilePath[n] key and a
 * FileAddress[n] key. loadMergeRows uses the values already in the rows as defaults. Addresses are
 * written as fixed hex text and parsed back strictly.
 */
#include "merge/merge_rows_store.h"

#include <cstdio>

#include "zor/platform/profile.h"

namespace zor {
namespace {

constexpr const char* kSectionMerge = "ImageMerge";

// Builds keys such as "FilePath[3]".
std::string rowKey(const char* name, int row) {
  char key[32];
  std::snprintf(key, sizeof key, "%s[%d]", name, row);
  return key;
}

// Only spaces and tabs count as blanks for trimming.
bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

MergeRowSettings::MergeRowSettings() {
  for (int row = 0; row < kMergeRowCount; ++row) {
    addresses[static_cast<size_t>(row)] =
        kMergeRowKinds[static_cast<size_t>(row)].defaultLoadAddress;
  }
}

std::optional<uint32_t> parseLoadAddress(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  unsigned base = 10;
  // The size check means a bare "0x" skips this branch and then fails at the 'x' digit. For
  // example, "0x1F" parses as 31 and " 42 " parses as 42.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      // Any other character, including a sign or hex letters without the prefix, rejects the whole
      // text.
      return std::nullopt;
    }
    value = value * base + digit;
    // The check runs after every digit. The previous value is at most UINT32_MAX, so value * 16 +
    // 15 still fits in 64 bits.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

std::string loadAddressText(uint32_t address) {
  char text[16];
  // The default address 0x04000000 is written as "0x04000000".
  std::snprintf(text, sizeof text, "0x%08X", address);
  return text;
}

void loadMergeRows(const SettingsStore& store, MergeRowSettings& rows) {
  for (int row = 0; row < kMergeRowCount; ++row) {
    auto index = static_cast<size_t>(row);
    // The current path is the default, so a missing key keeps it.
    std::string path = platform::profileReadString(store.path(), kSectionMerge,
                                                   rowKey("FilePath", row), rows.paths[index]);
    // Paths longer than kMaxSettingText are cut to that length.
    if (path.size() > kMaxSettingText) path.resize(kMaxSettingText);
    rows.paths[index] = std::move(path);
    std::string address =
        platform::profileReadString(store.path(), kSectionMerge, rowKey("FileAddress", row),
                                    loadAddressText(rows.addresses[index]));
    // The default is passed as text and parsed back, so a missing key also keeps the address.
    if (auto parsed = parseLoadAddress(address)) rows.addresses[index] = *parsed;
  }
}

void saveMergeRows(const SettingsStore& store, const MergeRowSettings& rows) {
  for (int row = 0; row < kMergeRowCount; ++row) {
    auto index = static_cast<size_t>(row);
    platform::profileWriteString(store.path(), kSectionMerge, rowKey("FilePath", row),
                                 rows.paths[index]);
    platform::profileWriteString(store.path(), kSectionMerge, rowKey("FileAddress", row),
                                 loadAddressText(rows.addresses[index]));
  }
}

}  // namespace zor
