#pragma once
// The component rows of the merge board: one per component kind, in the
// order the merged image holds them. Which rows a platform shows, their
// names, the entry types they become, their default load addresses and the
// file filters of their browse dialogs are all read from the one table here.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zor {

inline constexpr int kMergeRowCount = 13;

inline constexpr int kRowRamInit = 0;
inline constexpr int kRowUsbLoad = 1;
inline constexpr int kRowXldr = 2;
inline constexpr int kRowIpl = 3;
inline constexpr int kRowLogo = 4;
inline constexpr int kRowFlash = 5;
inline constexpr int kRowCustomer = 6;
inline constexpr int kRowCpLoad = 7;
inline constexpr int kRowCp = 8;
inline constexpr int kRowModemNv = 9;
inline constexpr int kRowCpLoad1 = 10;
inline constexpr int kRowCp1 = 11;
inline constexpr int kRowModemNv1 = 12;

struct MergeRowKind {
  std::string_view name;
  std::string_view dualModuleName;  // the name on the dual module board
  uint8_t entryType;                // 0 for the logo, which travels inside FLASH
  uint32_t defaultLoadAddress;
  std::string_view browseFilter;  // "Description|pattern|...||"
};

inline constexpr std::array<MergeRowKind, kMergeRowCount> kMergeRowKinds{{
    {"RAMInit", "RAMInit", 1, 0x04000000, "RAMInit Files (*.nb0)|*.nb0|All Files (*.*)|*.*||"},
    {"USBLoad", "USBLoad", 2, 0xA0080000, "USBLoad Files (*.nb0)|*.nb0|All Files (*.*)|*.*||"},
    {"XLDR", "XLDR", 3, 0x00000000, "XLDR Files (*.nb0)|*.nb0|All Files (*.*)|*.*||"},
    {"IPL", "IPL", 4, 0x00020000, "IPL Files (*.nb0)|*.nb0|All Files (*.*)|*.*||"},
    {"Logo", "Logo", 0, 0x00000000, "Logo Files (*.bmp)|*.bmp|All Files (*.*)|*.*||"},
    {"FLASH", "FLASH", 5, 0x00200000, "FLASH Files (*.nb0)|*.nb0|All Files (*.*)|*.*||"},
    {"Customer", "Customer", 6, 0, "Customer Files (*.nb0)|*.nb0|All Files (*.*)|*.*||"},
    {"CPLoad", "CPLoad(QC6085)", 7, 0,
     "CPLoad Files (*.bin;*.APP)|*.bin;*.APP|All Files (*.*)|*.*||"},
    {"CP", "CP(QC6085)", 8, 0,
     "CP Files (*.bin;*.APP;*.img)|*.bin;*.APP;*.img|All Files (*.*)|*.*||"},
    {"ModemNV", "ModemNV(QC6085)", 9, 0,
     "Modem NV Files (*.bin;*.APP)|*.bin;*.APP|All Files (*.*)|*.*||"},
    {"CPLoad1(SC6600)", "CPLoad1(SC6600)", 10, 0,
     "CPLoad Files (*.bin;*.APP)|*.bin;*.APP|All Files (*.*)|*.*||"},
    {"CP1(SC6600)", "CP1(SC6600)", 11, 0,
     "CP Files (*.bin;*.APP;*.img)|*.bin;*.APP;*.img|All Files (*.*)|*.*||"},
    {"ModemNV1(SC6600)", "ModemNV1(SC6600)", 12, 0,
     "Modem NV Files (*.bin;*.APP)|*.bin;*.APP|All Files (*.*)|*.*||"},
}};

// Rows the board shows for a platform 0-4: 9, 10, 10, 10 or 13. A platform
// outside 0-4 shows none.
int mergeRowCount(int platform);

// The row's name on the board of `platform`; "" for a row outside 0-12.
std::string_view mergeRowName(int row, int platform);

// "ImageMerge(<platform text>)" for 0-4, "ImageMerge" otherwise.
std::string mergeBoardTitle(int platform);

}  // namespace zor
