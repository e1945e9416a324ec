/*
 * Tests RunningImageCrc against Crc16Xmodem::of computed over whole byte vectors. Shifting a CRC
 * by a count of zeros must equal the CRC of the data with that many zero bytes appended. A CRC
 * built from appended pieces, then rewritten over byte ranges, then completed with a prefix must
 * equal the one-shot CRC of the final bytes with that prefix in front. Random data come from a
 * seeded mt19937, so every run uses the same bytes.
 */
#include "merge/running_image_crc.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace zor {
namespace {

std::vector<uint8_t> randomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  // Each 32-bit draw is truncated to its low byte.
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

TEST(RunningImageCrcTest, ShiftIsTheCrcOfTrailingZeros) {
  auto data = randomBytes(100, 1);
  // The zero counts run from none to 100000, far beyond the 100 bytes of data.
  for (size_t zeros : {0u, 1u, 2u, 7u, 4096u, 100000u}) {
    auto padded = data;
    padded.resize(data.size() + zeros, 0);
    EXPECT_EQ(RunningImageCrc::shift(Crc16Xmodem::of(data), zeros), Crc16Xmodem::of(padded))
        << zeros;
  }
}

// Fed in pieces, parts rewritten afterwards, and a prefix put in front:
// always the CRC of the final bytes in one piece.
TEST(RunningImageCrcTest, EqualsTheCrcOfTheFinalBytes) {
  struct Rewrite {
    size_t offset, length;
  };
  const std::vector<std::vector<Rewrite>> cases{
      {}, {{0, 10}}, {{990, 10}}, {{5, 1}, {500, 300}}, {{0, 1000}}, {{100, 50}, {120, 50}}};
  for (size_t c = 0; c < cases.size(); ++c) {
    auto data = randomBytes(1000, 2);
    const auto prefix = randomBytes(30, 3);
    RunningImageCrc crc;
    // The split at 333 makes the two appended pieces uneven.
    crc.append(std::span(data).first(333));
    crc.append(std::span(data).subspan(333));
    for (const auto& r : cases[c]) {
      // Each replacement is seeded by its offset.
      auto replacement = randomBytes(r.length, static_cast<unsigned>(r.offset));
      // rewrite receives the old bytes and the new ones. Copying the replacement into data
      // afterwards lets a later, overlapping rewrite such as 120/50 after 100/50 pass the bytes as
      // they now stand.
      crc.rewrite(r.offset, std::span(data).subspan(r.offset, r.length), replacement);
      std::copy(replacement.begin(), replacement.end(), data.begin() + r.offset);
    }
    auto whole = prefix;
    whole.insert(whole.end(), data.begin(), data.end());
    EXPECT_EQ(crc.valueAfter(prefix), Crc16Xmodem::of(whole)) << "case " << c;
  }
  RunningImageCrc crc;
  crc.append(randomBytes(10, 4));
  std::vector<uint8_t> two(2);
  // Offset 9 plus 2 bytes reaches past the 10 appended bytes, so rewrite throws logic_error.
  EXPECT_THROW(crc.rewrite(9, two, two), std::logic_error);
}

}  // namespace
}  // namespace zor
