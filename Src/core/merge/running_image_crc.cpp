/*
 * Keeps a CRC-16/XMODEM of bytes appended once, plus a list of later in-place changes. valueAfter
 * combines these with a prefix written in front. Every step uses polynomial arithmetic modulo the
 * CRC polynomial.
 */
#include "merge/running_image_crc.h"

#include <algorithm>
#include <stdexcept>

namespace zor {
namespace {

constexpr uint16_t kPolynomial = 0x1021;

// a * b modulo x^16 + x^12 + x^5 + 1, over GF(2).
uint16_t multiply(uint16_t a, uint16_t b) {
  // Uses shift-and-add from the top bit of b down: at each bit the product is doubled and reduced
  // when x^16 falls out, then a is added if that bit of b is set.
  uint16_t product = 0;
  for (int bit = 15; bit >= 0; --bit) {
    const bool carry = (product & 0x8000) != 0;
    product = static_cast<uint16_t>(product << 1);
    if (carry) product ^= kPolynomial;
    if ((b >> bit) & 1) product ^= a;
  }
  return product;
}

}  // namespace

// Computes x^(8n) by square-and-multiply. For n = 3 the factor is x^8 · x^16 = x^24.
uint16_t RunningImageCrc::shift(uint16_t crc, uint64_t zeroBytes) {
  uint16_t factor = 1;
  uint16_t power = 0x0100;  // x^8
  for (; zeroBytes != 0; zeroBytes >>= 1) {
    if (zeroBytes & 1) factor = multiply(factor, power);
    power = multiply(power, power);
  }
  return multiply(crc, factor);
}

void RunningImageCrc::append(std::span<const uint8_t> bytes) {
  crc_.update(bytes, CrcMode::kAccumulate);
  length_ += bytes.size();
}

void RunningImageCrc::rewrite(uint64_t offset, std::span<const uint8_t> before,
                              std::span<const uint8_t> after) {
  // Throws std::logic_error for unequal lengths or a range past the appended length.
  if (before.size() != after.size() || offset + after.size() > length_) {
    throw std::logic_error("a rewrite must replace bytes already fed");
  }
  // The CRC of the difference, computed in pieces to stay within the stack.
  Crc16Xmodem delta;
  uint8_t piece[4096];
  for (size_t at = 0; at < after.size();) {
    const size_t n = std::min(sizeof piece, after.size() - at);
    // The XOR of old and new bytes is all the CRC needs. Leading zeros add nothing to a CRC with
    // initial value 0, so the bytes before the offset are not needed.
    for (size_t i = 0; i < n; ++i) piece[i] = before[at + i] ^ after[at + i];
    delta.update(piece, n, CrcMode::kAccumulate);
    at += n;
  }
  // end lets valueAfter shift the delta past the bytes that follow the rewritten range.
  rewrites_.push_back(Rewrite{delta.runningValue(), offset + after.size()});
}

uint16_t RunningImageCrc::valueAfter(std::span<const uint8_t> prefix) const {
  uint16_t value = crc_.runningValue();
  // Each delta is shifted by the bytes after its range. A rewrite ending at length_ is not
  // shifted.
  for (const auto& r : rewrites_) value ^= shift(r.deltaCrc, length_ - r.end);
  // crc(P || D) = crc(P) · x^(8|D|) XOR crc(D), so the prefix can be added last.
  return shift(Crc16Xmodem::of(prefix), length_) ^ value;
}

}  // namespace zor
