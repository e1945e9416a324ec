#pragma once
// The merge board's paths and load addresses in section "ImageMerge" of the
// settings file: "FilePath[%d]" (text, up to 260 characters) and
// "FileAddress[%d]" (written "0x%08X"; read back in decimal or, with the 0x
// prefix, in hexadecimal) for every row 0-12, shared by all platforms.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "merge/merge_rows.h"
#include "settings/settings_store.h"

namespace zor {

struct MergeRowSettings {
  std::array<std::string, kMergeRowCount> paths;
  std::array<uint32_t, kMergeRowCount> addresses;
  // Empty paths and the table's default load addresses.
  MergeRowSettings();
};

// Loads with the values in `rows` as defaults for missing keys. An address
// that is not a number of 32 bits keeps the default as well: an address
// read as 0 would send a component to the wrong place without a word.
void loadMergeRows(const SettingsStore& store, MergeRowSettings& rows);
// Writes every row. A failed write is ignored, as for all settings.
void saveMergeRows(const SettingsStore& store, const MergeRowSettings& rows);

// A stored address: blanks around it allowed, "0x"/"0X" + hex digits or
// decimal digits, nothing after them, at most 32 bits.
std::optional<uint32_t> parseLoadAddress(std::string_view text);
// "0x%08X".
std::string loadAddressText(uint32_t address);

}  // namespace zor
