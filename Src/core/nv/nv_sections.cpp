/*
 * Packs the fourteen product digits into section 18 as two decimal digits a byte.
 */
#include "nv/nv_sections.h"

namespace zor::nv {

void packProductDigits(std::span<uint8_t> imeiSection, const ProductDigits& digits) {
  // A section shorter than 15 bytes is left as it is.
  if (imeiSection.size() < kProductDigitsOffset + kProductDigitCount / 2) return;
  for (size_t pair = 0; pair < kProductDigitCount / 2; ++pair) {
    const auto high = static_cast<uint8_t>((digits[2 * pair] - '0') & 0x0F);
    const auto low = static_cast<uint8_t>((digits[2 * pair + 1] - '0') & 0x0F);
    // E.g. '3','5' give byte 0x35.
    imeiSection[kProductDigitsOffset + pair] = static_cast<uint8_t>(high << 4 | low);
  }
}

}  // namespace zor::nv
