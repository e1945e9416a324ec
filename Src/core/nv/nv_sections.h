#pragma once
// The three NV sections a NXP5209 phone keeps across a download, the blocks
// of its flash they come from when read in the boot ROM, and the product
// digits that are packed into section 18.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zor::nv {

// Blocks read through nvstore in the boot ROM: 2048 bytes, the first 32-bit
// word 0 when the block holds data.
inline constexpr uint32_t kNvBlockBytes = 2048;
inline constexpr size_t kBlockHeaderBytes = 4;
inline constexpr std::array<uint32_t, 4> kRadioBlocks = {0x87800, 0x88000, 0x88800, 0x89000};
inline constexpr uint32_t kProductDigitsBlock = 0x89800;
inline constexpr uint32_t kPatchBlock = 0x87000;

inline constexpr size_t kProductDigitCount = 14;
using ProductDigits = std::array<uint8_t, kProductDigitCount>;
// Where the digits go in section 18, two a byte.
inline constexpr size_t kProductDigitsOffset = 8;

// One section: its number (also the parameter file's section kind), its
// size, the extension of its backup files, its bytes and whether they hold
// the phone's data.
struct NvSection {
  uint8_t number;
  uint16_t size;
  const char* extension;
  std::vector<uint8_t> bytes;
  bool present = false;

  explicit NvSection(uint8_t n, uint16_t s, const char* e)
      : number(n), size(s), extension(e), bytes(s) {}
};

// The sections in the order the framework reads and writes them.
struct NvSections {
  NvSection imei{18, 24, ".ime"};
  NvSection patch{19, 132, ".pat"};
  NvSection radio{0, 6864, ".rad"};

  std::array<NvSection*, 3> inFrameworkOrder() { return {&imei, &patch, &radio}; }
  std::array<const NvSection*, 3> inFrameworkOrder() const { return {&imei, &patch, &radio}; }
  bool allPresent() const { return imei.present && patch.present && radio.present; }
  bool anyPresent() const { return imei.present || patch.present || radio.present; }
  void forget() { imei.present = patch.present = radio.present = false; }
};

// Writes the 14 product digits (characters '0'..'9') into bytes 8 to 14 of
// section 18, two a byte, the first of each pair in the high nibble. A
// character that is not a digit keeps to its own nibble.
void packProductDigits(std::span<uint8_t> imeiSection, const ProductDigits& digits);

}  // namespace zor::nv
