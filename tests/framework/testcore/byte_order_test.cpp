// Byte order and the small conversions of testcore.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "testcore_library.h"
#include "zor/framework/testcore.h"

namespace zor::test {
namespace {

class ByteOrder : public ::testing::Test {
 protected:
  // The flag is set back to 0 after each test so that later tests start with no swapping whatever
  // a test left.
  void TearDown() override { setEndianness(0); }
  Dv05SetEndiannessFn setEndianness = testcore<Dv05SetEndiannessFn>("dv05_04SetEndianness");
  Dv05GetEndiannessFn getEndianness = testcore<Dv05GetEndiannessFn>("dv05_05GetEndianness");
  Dv05SwapU16Fn swap16 = testcore<Dv05SwapU16Fn>("dv05_00Swap_u16");
  Dv05SwapU32Fn swap32 = testcore<Dv05SwapU32Fn>("dv05_01Swap_u32");
  Dv05SwapValueFn swapValue = testcore<Dv05SwapValueFn>("dv05_06SwapValue");
};

// With the flag 0 the swap functions return their input unchanged; once it is 1 they reverse the
// bytes, while the NoSwap variants never do.
TEST_F(ByteOrder, SwapsOnlyWhileTheFlagIsOne) {
  EXPECT_EQ(swap16(0x1234), 0x1234);
  EXPECT_EQ(swap32(0x11223344u), 0x11223344u);
  ASSERT_EQ(setEndianness(1), 0);
  EXPECT_EQ(swap16(0x1234), 0x3412);
  EXPECT_EQ(swap32(0x11223344u), 0x44332211u);
  EXPECT_EQ(testcore<Dv05SwapU16Fn>("dv05_02NoSwap_u16")(0x1234), 0x1234);
  EXPECT_EQ(testcore<Dv05SwapU32Fn>("dv05_03NoSwap_u32")(0x11223344u), 0x11223344u);

  // swapValue reverses 2 or 4 bytes in place: 12,34 becomes 34,12 and 11,22,33,44 becomes
  // 44,33,22,11.
  uint8_t bytes[6] = {0x12, 0x34, 0x11, 0x22, 0x33, 0x44};
  EXPECT_EQ(swapValue(bytes, 2), 0u);
  EXPECT_EQ(swapValue(bytes + 2, 4), 0u);
  const uint8_t swapped[6] = {0x34, 0x12, 0x44, 0x33, 0x22, 0x11};
  EXPECT_EQ(std::memcmp(bytes, swapped, 6), 0);
  // A size of 3 still returns 0 but changes no byte, so the buffer keeps its swapped contents.
  EXPECT_EQ(swapValue(bytes, 3), 0u) << "other sizes are left alone";
  EXPECT_EQ(std::memcmp(bytes, swapped, 6), 0);
}

// Mode 2 returns 255 and leaves the flag at 1; flag starts at 9 so the check proves getEndianness
// wrote it.
TEST_F(ByteOrder, AModeOtherThanZeroOrOneIsRefusedAndKeepsTheFlag) {
  ASSERT_EQ(setEndianness(1), 0);
  EXPECT_EQ(setEndianness(2), 255);
  uint8_t flag = 9;
  EXPECT_EQ(getEndianness(&flag), 0);
  EXPECT_EQ(flag, 1);
}

// The exported pointer variables must hold the same function addresses that the lookup by name
// returns.
TEST_F(ByteOrder, ExportedSwapPointersAreTheSwapFunctions) {
  auto* u16 = static_cast<Dv05SwapU16Fn*>(testcoreLibrary().symbol("p_dvtop_swapU16"));
  auto* u32 = static_cast<Dv05SwapU32Fn*>(testcoreLibrary().symbol("p_dvtop_swapU32"));
  ASSERT_NE(u16, nullptr);
  ASSERT_NE(u32, nullptr);
  EXPECT_EQ(*u16, swap16);
  EXPECT_EQ(*u32, swap32);
}

TEST(Conversions, BcdBinaryTextChecksumAndDecibels) {
  using ByteFn = uint8_t (*)(uint8_t);
  // BCD converts decimal 45 to 0x45 and back.
  EXPECT_EQ(testcore<ByteFn>("dv04_01HexBCD")(45), 0x45);
  EXPECT_EQ(testcore<ByteFn>("dv04_02BCDHex")(0x45), 45);

  char text[33];
  // The buffer is filled with 'x' so the string comparison proves a terminator follows the 32
  // binary digits; 5 ends in 101.
  std::memset(text, 'x', sizeof text);
  using BinaryFn = int32_t (*)(uint32_t, char*);
  ASSERT_EQ(testcore<BinaryFn>("dv04_03Hex2BinaryStr")(5, text), 0);
  EXPECT_STREQ(text, "00000000000000000000000000000101");

  const uint8_t data[2] = {0xFF, 0x02};
  auto checksum = testcore<Dv03ChecksumFn>("dv03_00Checksum");
  // The result matches the low byte of the sum 0xFF + 0x02 = 0x101; zero bytes give 0.
  EXPECT_EQ(checksum(data, 2), 0x01);
  EXPECT_EQ(checksum(data, 0), 0);

  using DbFn = double (*)(int16_t, int16_t, int16_t);
  // 10^((34 + 0 + 6) * 0.025) * 2 * 2.82842 = 10 * 5.65684
  EXPECT_NEAR(testcore<DbFn>("dv04_00Db2Volt")(34, 2, 0), 56.5684, 1e-9);

  char joined[256];
  using CatFn = int32_t (*)(const char*, uint8_t, char*);
  // The byte is appended in decimal after the text.
  ASSERT_EQ(testcore<CatFn>("dv04_15StrAndByteCat")("Module_", 7, joined), 0);
  EXPECT_STREQ(joined, "Module_7");
}

// Mode 1 stores the value and mode 2 returns it; a null pointer returns 1 in both modes.
TEST(ProcessValues, SetGetAccessorsKeepTheirValueAndRefuseNull) {
  auto pc = testcore<Dv03SetGetU16Fn>("dv03_05SetGetDvtopProcessPc");
  uint16_t value = 0x0123;
  EXPECT_EQ(pc(1, &value), 0u);
  value = 0;
  EXPECT_EQ(pc(2, &value), 0u);
  EXPECT_EQ(value, 0x0123);
  EXPECT_EQ(pc(2, nullptr), 1u);
  auto chip = testcore<Dv03SetGetU8Fn>("dv03_08SetGetDvtopPcf5060x_Hdw");
  EXPECT_EQ(chip(1, nullptr), 1u);
}

}  // namespace
}  // namespace zor::test
