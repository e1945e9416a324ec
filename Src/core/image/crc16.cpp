/*
 * Computes CRC-16/XMODEM with a routine picked once in the constructor. The table routine consumes
 * 16 bytes per step through sixteen precomputed tables and then finishes byte by byte. update runs
 * that routine over the register, and either keeps the result for the next call or returns it and
 * clears the register.
 */
#include "image/crc16.h"

#include <array>

namespace zor {
namespace {

constexpr uint16_t kPolynomial = 0x1021;
constexpr size_t kSlices = 16;

using SliceTables = std::array<std::array<uint16_t, 256>, kSlices>;

// tables[k][b]: the register after byte b followed by k zero bytes, starting
// from 0. Slice k takes the byte that has k bytes after it in a 16-byte block.
constexpr SliceTables makeSliceTables() {
  SliceTables tables{};
  for (unsigned b = 0; b < 256; ++b) {
    // The byte enters the top of the register and eight shift-and-XOR steps clear it, so table 0
    // is the usual one-byte table.
    uint16_t crc = static_cast<uint16_t>(b << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ kPolynomial : crc << 1);
    }
    tables[0][b] = crc;
  }
  for (size_t k = 1; k < kSlices; ++k) {
    for (unsigned b = 0; b < 256; ++b) {
      uint16_t prev = tables[k - 1][b];
      // Appending a zero byte to a register r gives (r << 8) ^ table0[r >> 8], so each table is
      // the previous one advanced by one more zero byte.
      tables[k][b] = static_cast<uint16_t>((prev << 8) ^ tables[0][prev >> 8]);
    }
  }
  return tables;
}

constexpr SliceTables kTables = makeSliceTables();

}  // namespace

namespace detail {

uint16_t crc16TableRoutine(uint16_t crc, const uint8_t* data, size_t length) {
  const auto& t = kTables;
  while (length >= kSlices) {
    // The 16-bit register mixes into the first two bytes only, and by linearity the XOR of the
    // sixteen lookups is the register after the whole block.
    crc = static_cast<uint16_t>(t[15][data[0] ^ (crc >> 8)] ^ t[14][data[1] ^ (crc & 0xFF)] ^
                                t[13][data[2]] ^ t[12][data[3]] ^ t[11][data[4]] ^ t[10][data[5]] ^
                                t[9][data[6]] ^ t[8][data[7]] ^ t[7][data[8]] ^ t[6][data[9]] ^
                                t[5][data[10]] ^ t[4][data[11]] ^ t[3][data[12]] ^ t[2][data[13]] ^
                                t[1][data[14]] ^ t[0][data[15]]);
    data += kSlices;
    length -= kSlices;
  }
  while (length-- > 0) {
    // The bytes left after the last full block, fewer than 16, go one at a time.
    crc = static_cast<uint16_t>((crc << 8) ^ t[0][(crc >> 8) ^ *data++]);
  }
  return crc;
}

}  // namespace detail

Crc16Xmodem::Crc16Xmodem(CrcPath path) : path_(path) {
  bool fast = detail::carrylessMultiplyAvailable();
  // An explicit kTable request is kept even on a CPU that could fold.
  if (path_ == CrcPath::kAuto || (path_ == CrcPath::kCarrylessMultiply && !fast)) {
    path_ = fast ? CrcPath::kCarrylessMultiply : CrcPath::kTable;
  }
  routine_ = path_ == CrcPath::kCarrylessMultiply ? &detail::crc16CarrylessRoutine
                                                  : &detail::crc16TableRoutine;
}

uint16_t Crc16Xmodem::update(const void* data, size_t length, CrcMode mode) {
  register_ = routine_(register_, static_cast<const uint8_t*>(data), length);
  // kFinishAccumulated takes the finishing branch, exactly like kFinish.
  if (mode == CrcMode::kAccumulate) return 0;
  uint16_t crc = register_;
  register_ = 0;
  return crc;
}

uint16_t Crc16Xmodem::update(std::span<const uint8_t> bytes, CrcMode mode) {
  return update(bytes.data(), bytes.size(), mode);
}

uint16_t Crc16Xmodem::of(std::span<const uint8_t> bytes) {
  return Crc16Xmodem().update(bytes, CrcMode::kFinish);
}

}  // namespace zor
