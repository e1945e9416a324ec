#pragma once
// The entry types of a merged image and the labels the download board shows
// for them. Types 1-2 are the boot part, 3-6 the application (AP) side and
// 7-12 the modem (CP) side; every other type is ignored everywhere.
#include <array>
#include <cstdint>
#include <string_view>

namespace zor {

enum class EntrySide { kBoot, kAp, kModem };

struct EntryTypeInfo {
  uint8_t code;
  std::string_view label;
  EntrySide side;
};

inline constexpr uint8_t kEntryRamInit = 1;
inline constexpr uint8_t kEntryUsbLoad = 2;
inline constexpr uint8_t kEntryXldr = 3;
inline constexpr uint8_t kEntryIpl = 4;
inline constexpr uint8_t kEntryFlash = 5;
inline constexpr uint8_t kEntryCustomer = 6;
inline constexpr uint8_t kEntryCpLoad = 7;
inline constexpr uint8_t kEntryCp = 8;
inline constexpr uint8_t kEntryModemNv = 9;
inline constexpr uint8_t kEntryCpLoad1 = 10;
inline constexpr uint8_t kEntryCp1 = 11;
inline constexpr uint8_t kEntryModemNv1 = 12;

inline constexpr std::array<EntryTypeInfo, 12> kEntryTypes{{
    {kEntryRamInit, "(RAMInit)", EntrySide::kBoot},
    {kEntryUsbLoad, "(USBLoad)", EntrySide::kBoot},
    {kEntryXldr, "(XLDR)", EntrySide::kAp},
    {kEntryIpl, "(IPL)", EntrySide::kAp},
    {kEntryFlash, "(FLASH)", EntrySide::kAp},
    {kEntryCustomer, "(Customer)", EntrySide::kAp},
    {kEntryCpLoad, "(CPLoad)", EntrySide::kModem},
    {kEntryCp, "(CP)", EntrySide::kModem},
    {kEntryModemNv, "(ModemNV)", EntrySide::kModem},
    {kEntryCpLoad1, "(CPLoad1)", EntrySide::kModem},
    {kEntryCp1, "(CP1)", EntrySide::kModem},
    {kEntryModemNv1, "(ModemNV1)", EntrySide::kModem},
}};

// Info of a type code, or nullptr for a type outside 1-12.
constexpr const EntryTypeInfo* entryTypeInfo(unsigned type) {
  return type >= 1 && type <= kEntryTypes.size() ? &kEntryTypes[type - 1] : nullptr;
}

// The board label, "" for a type outside 1-12.
constexpr std::string_view entryTypeLabel(unsigned type) {
  const EntryTypeInfo* info = entryTypeInfo(type);
  return info != nullptr ? info->label : std::string_view();
}

constexpr bool isEntryOnSide(unsigned type, EntrySide side) {
  const EntryTypeInfo* info = entryTypeInfo(type);
  return info != nullptr && info->side == side;
}
constexpr bool isBootEntry(unsigned type) {
  return isEntryOnSide(type, EntrySide::kBoot);
}
constexpr bool isApEntry(unsigned type) {
  return isEntryOnSide(type, EntrySide::kAp);
}
constexpr bool isModemEntry(unsigned type) {
  return isEntryOnSide(type, EntrySide::kModem);
}
// Types 3-12: what the modem download protocol sends.
constexpr bool isDownloadEntry(unsigned type) {
  return isApEntry(type) || isModemEntry(type);
}

}  // namespace zor
