/*
 * Tests the CRC-16/XMODEM class over both of its computing paths, the byte table and carry-less
 * multiply folding. The path tests run once per path, and the folding run is skipped on a CPU
 * without the instruction. The tests cover the known check vectors and show that pieces summed
 * with the accumulate modes match a single pass. They also show that the two raw routines agree on
 * any length, start and starting register, that the default path follows the CPU, and that each
 * object keeps its own register.
 */
#include "image/crc16.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

namespace zor {
namespace {

// Views the string's own bytes without copying them, so no terminating zero is included.
std::span<const uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A fixed seed gives the same bytes on every run; each byte is the low 8 bits of one 32-bit draw.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(gen());
  return bytes;
}

class Crc16PathTest : public ::testing::TestWithParam<CrcPath> {
 protected:
  void SetUp() override {
    // Skipping in SetUp means the test body never runs on a CPU that lacks the instruction.
    if (GetParam() == CrcPath::kCarrylessMultiply && !detail::carrylessMultiplyAvailable()) {
      GTEST_SKIP() << "this CPU has no carry-less multiply";
    }
  }
};

TEST_P(Crc16PathTest, CheckValueAndKnownVectors) {
  Crc16Xmodem crc(GetParam());
  EXPECT_EQ(crc.path(), GetParam());
  // 0x31C3 is the standard XMODEM check value for "123456789". Empty input gives 0 because XMODEM
  // starts its register at 0.
  EXPECT_EQ(crc.update(bytesOf("123456789"), CrcMode::kFinish), 0x31C3);
  EXPECT_EQ(crc.update(bytesOf(""), CrcMode::kFinish), 0x0000);
  EXPECT_EQ(crc.update(bytesOf("A"), CrcMode::kFinish), 0x58E5);
  // Long enough for the folding loop, the lane join and a tail.
  std::string longText(1000, 'a');
  // The table path is the reference that the folding result must match.
  EXPECT_EQ(crc.update(bytesOf(longText), CrcMode::kFinish),
            Crc16Xmodem(CrcPath::kTable).update(bytesOf(longText), CrcMode::kFinish));
}

TEST_P(Crc16PathTest, AccumulatedPiecesEqualOnePiece) {
  // 3 * 4096 + 77 = 12365 bytes from seed 7, so the length is not a multiple of any stride.
  auto data = randomBytes(3 * 4096 + 77, 7);
  uint16_t whole = Crc16Xmodem(GetParam()).update(data, CrcMode::kFinish);

  // Pieces of odd sizes, including empty ones and ones below a fold stride.
  const size_t cuts[] = {0, 1, 2, 255, 256, 257, 300, 4095, 5000, data.size()};
  Crc16Xmodem crc(GetParam());
  // Ten cuts give nine consecutive pieces: the first is [0,0), which is empty, and the last is
  // [5000,12365).
  for (size_t i = 0; i + 1 < std::size(cuts); ++i) {
    std::span<const uint8_t> piece(data.data() + cuts[i], cuts[i + 1] - cuts[i]);
    // Only at i = 8 is i + 2 equal to the 10 cuts, so only the ninth piece finishes.
    bool last = i + 2 == std::size(cuts);
    uint16_t got = crc.update(piece, last ? CrcMode::kFinishAccumulated : CrcMode::kAccumulate);
    if (last) {
      EXPECT_EQ(got, whole);
    } else {
      EXPECT_EQ(got, 0) << "accumulating returns 0";
    }
  }
  EXPECT_EQ(crc.runningValue(), 0) << "finishing resets the register";
  // Mode 1 after a finished run starts afresh.
  EXPECT_EQ(crc.update(bytesOf("123456789"), CrcMode::kFinish), 0x31C3);
}

// The name generator gives each instance a readable suffix instead of an index.
INSTANTIATE_TEST_SUITE_P(BothPaths, Crc16PathTest,
                         ::testing::Values(CrcPath::kTable, CrcPath::kCarrylessMultiply),
                         [](const auto& info) {
                           return info.param == CrcPath::kTable ? "Table" : "CarrylessMultiply";
                         });

TEST(Crc16, FoldingAndTableAgreeOnRandomDataOddLengthsAndRegisters) {
  if (!detail::carrylessMultiplyAvailable()) GTEST_SKIP() << "no carry-less multiply";
  auto data = randomBytes(70000, 1);
  std::mt19937 gen(2);
  // Every length around the routine's thresholds, then random ones.
  std::vector<size_t> lengths;
  // Every length from 0 to 600, then 300 random lengths below 70000, then the full buffer.
  for (size_t n = 0; n <= 600; ++n) lengths.push_back(n);
  for (int i = 0; i < 300; ++i) lengths.push_back(gen() % data.size());
  lengths.push_back(data.size());
  for (size_t n : lengths) {
    // The start is 0 to 15, and n is cut back so start + n stays inside data: n = 70000 with start
    // 5 becomes 69995.
    size_t start = gen() % 16;  // unaligned starts too
    n = std::min(n, data.size() - start);
    // A random starting register shows that the routines agree from any value, not only from zero.
    auto reg = static_cast<uint16_t>(gen());
    ASSERT_EQ(detail::crc16CarrylessRoutine(reg, data.data() + start, n),
              detail::crc16TableRoutine(reg, data.data() + start, n))
        << "length " << n << " start " << start << " register " << reg;
  }
}

TEST(Crc16, AutoPicksFoldingWhenTheCpuHasIt) {
  Crc16Xmodem crc;
  EXPECT_EQ(crc.path(),
            detail::carrylessMultiplyAvailable() ? CrcPath::kCarrylessMultiply : CrcPath::kTable);
}

// While a is partway through its bytes, b finishes another input; a's result must still equal the
// one-pass CRC of all 1000 bytes.
TEST(Crc16, ObjectsKeepTheirOwnRegisters) {
  auto data = randomBytes(1000, 3);
  Crc16Xmodem a;
  Crc16Xmodem b;
  a.update(std::span<const uint8_t>(data).first(500), CrcMode::kAccumulate);
  EXPECT_EQ(b.update(bytesOf("123456789"), CrcMode::kFinish), 0x31C3);
  EXPECT_EQ(a.update(std::span<const uint8_t>(data).subspan(500), CrcMode::kFinishAccumulated),
            Crc16Xmodem::of(data));
}

}  // namespace
}  // namespace zor
