#pragma once
// The image CRC of data as it is written, so the merge need not read the
// whole image back: bytes are fed once, in order, as they are copied; a
// later rewrite of bytes already fed (the logo pages, the secure boot
// block) is folded in from the old and new bytes alone, since CRC-16/XMODEM
// with initial value 0 and no final XOR is linear; and the header, written
// last but first in the file, is put in front the same way.
#include <cstdint>
#include <span>
#include <vector>

#include "image/crc16.h"

namespace zor {

class RunningImageCrc {
 public:
  void append(std::span<const uint8_t> bytes);
  // `before` and `after` are the same length and lie at `offset` (from the
  // first byte fed) within what has been appended.
  void rewrite(uint64_t offset, std::span<const uint8_t> before, std::span<const uint8_t> after);
  uint64_t length() const { return length_; }
  // The CRC of `prefix` followed by everything fed, rewrites applied.
  uint16_t valueAfter(std::span<const uint8_t> prefix) const;

  // crc(A || n zero bytes) from crc(A): crc(A) * x^(8n) mod the polynomial.
  static uint16_t shift(uint16_t crc, uint64_t zeroBytes);

 private:
  struct Rewrite {
    uint16_t deltaCrc;
    uint64_t end;
  };
  Crc16Xmodem crc_;
  uint16_t value_ = 0;
  uint64_t length_ = 0;
  std::vector<Rewrite> rewrites_;
};

}  // namespace zor
