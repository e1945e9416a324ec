// The folding routine: the data is folded 128 bits at a time with carry-less
// multiplication by x^k mod P, which keeps every partial result congruent to
// the message modulo the polynomial; the last 128 bits and the tail shorter
// than a block go through the table routine. Compiled for PCLMULQDQ by
// function attribute only, so the rest of the program runs on any x86-64 CPU.
#include "image/crc16.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZOR_HAS_CLMUL_PATH 1
#endif

namespace zor::detail {

#ifdef ZOR_HAS_CLMUL_PATH
namespace {

// x^k mod P, P = x^16 + 0x1021.
constexpr uint64_t xPowerModPolynomial(unsigned k) {
  uint32_t r = 1;
  for (unsigned i = 0; i < k; ++i) {
    r <<= 1;
    if (r & 0x10000) r ^= 0x11021;
  }
  return r;
}

// Folding distances: eight lanes of 128 bits advance 1024 bits per step; the
// lanes are then joined and the remaining blocks folded 128 bits at a time.
constexpr uint64_t kLow1024 = xPowerModPolynomial(1024);
constexpr uint64_t kHigh1024 = xPowerModPolynomial(1024 + 64);
constexpr uint64_t kLow128 = xPowerModPolynomial(128);
constexpr uint64_t kHigh128 = xPowerModPolynomial(128 + 64);

constexpr size_t kLanes = 8;
constexpr size_t kBlock = 16;
constexpr size_t kStride = kLanes * kBlock;

#define ZOR_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

// x * x^distance with the distance folded into the constants: the high half
// moves by distance + 64, the low half by distance.
ZOR_CLMUL_TARGET inline __m128i fold(__m128i x, __m128i constants) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, constants, 0x00),
                       _mm_clmulepi64_si128(x, constants, 0x11));
}

// Loads 16 bytes as a polynomial: the first byte holds the highest powers.
ZOR_CLMUL_TARGET inline __m128i loadBlock(const uint8_t* p, __m128i byteReverse) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), byteReverse);
}

}  // namespace

ZOR_CLMUL_TARGET uint16_t crc16CarrylessRoutine(uint16_t crc, const uint8_t* data, size_t length) {
  // Below two strides the set-up costs more than the table routine.
  if (length < 2 * kStride) return crc16TableRoutine(crc, data, length);

  const __m128i byteReverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m128i k1024 =
      _mm_set_epi64x(static_cast<long long>(kHigh1024), static_cast<long long>(kLow1024));
  const __m128i k128 =
      _mm_set_epi64x(static_cast<long long>(kHigh128), static_cast<long long>(kLow128));

  // Eight named lanes rather than an array, so that they stay in registers.
  // The running register continues the message: it adds to its first 16 bits.
  const uint64_t seed = uint64_t{crc} << 48;
  __m128i x0 = _mm_xor_si128(loadBlock(data + 0 * kBlock, byteReverse),
                             _mm_set_epi64x(static_cast<long long>(seed), 0));
  __m128i x1 = loadBlock(data + 1 * kBlock, byteReverse),
          x2 = loadBlock(data + 2 * kBlock, byteReverse),
          x3 = loadBlock(data + 3 * kBlock, byteReverse);
  __m128i x4 = loadBlock(data + 4 * kBlock, byteReverse),
          x5 = loadBlock(data + 5 * kBlock, byteReverse),
          x6 = loadBlock(data + 6 * kBlock, byteReverse),
          x7 = loadBlock(data + 7 * kBlock, byteReverse);
  data += kStride;
  length -= kStride;

  while (length >= kStride) {
    x0 = _mm_xor_si128(fold(x0, k1024), loadBlock(data + 0 * kBlock, byteReverse));
    x1 = _mm_xor_si128(fold(x1, k1024), loadBlock(data + 1 * kBlock, byteReverse));
    x2 = _mm_xor_si128(fold(x2, k1024), loadBlock(data + 2 * kBlock, byteReverse));
    x3 = _mm_xor_si128(fold(x3, k1024), loadBlock(data + 3 * kBlock, byteReverse));
    x4 = _mm_xor_si128(fold(x4, k1024), loadBlock(data + 4 * kBlock, byteReverse));
    x5 = _mm_xor_si128(fold(x5, k1024), loadBlock(data + 5 * kBlock, byteReverse));
    x6 = _mm_xor_si128(fold(x6, k1024), loadBlock(data + 6 * kBlock, byteReverse));
    x7 = _mm_xor_si128(fold(x7, k1024), loadBlock(data + 7 * kBlock, byteReverse));
    data += kStride;
    length -= kStride;
  }

  __m128i acc = x0;
  for (__m128i next : {x1, x2, x3, x4, x5, x6, x7}) acc = _mm_xor_si128(fold(acc, k128), next);
  while (length >= kBlock) {
    acc = _mm_xor_si128(fold(acc, k128), loadBlock(data, byteReverse));
    data += kBlock;
    length -= kBlock;
  }

  // acc is congruent to everything so far; its CRC is the CRC of the run.
  alignas(16) uint8_t bigEndian[kBlock];
  _mm_store_si128(reinterpret_cast<__m128i*>(bigEndian), _mm_shuffle_epi8(acc, byteReverse));
  crc = crc16TableRoutine(0, bigEndian, kBlock);
  return crc16TableRoutine(crc, data, length);
}

bool carrylessMultiplyAvailable() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  }();
  return available;
}

#else

uint16_t crc16CarrylessRoutine(uint16_t crc, const uint8_t* data, size_t length) {
  return crc16TableRoutine(crc, data, length);
}

bool carrylessMultiplyAvailable() {
  return false;
}

#endif

}  // namespace zor::detail
