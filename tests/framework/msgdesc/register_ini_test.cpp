// Register descriptions in ini files, through msgdesc.so's dvg0_ exports.
#include <gtest/gtest.h>

#include "temp_dir.h"
#include "zor/framework/msgdesc.h"

namespace zor::test {
namespace {

using namespace zor::framework;

class RegisterIniTest : public ::testing::Test {
 protected:
  // SetUp rewrites registers.ini in a fresh directory for each test. ADC3 is missing, so ADC4 sits
  // past a gap in the numbering. ADC1's address has no 0x prefix, and ADC2's address is zero.
  void SetUp() override {
    writeFile(ini_, R"([ADC0]
REGISTER_NAME=ADC_CTRL
REGISTER_ADR=0x4800A000
BIT_NAME_0=ENABLE
BIT_NUM_0=0
BIT_NAME_1=CHANNEL
BIT_NUM_1=4-7
[ADC1]
REGISTER_NAME=ADC_I2C
REGISTER_ADR=1C
SLAVE_ADDR=0x48
[ADC2]
REGISTER_NAME=ADC_ZERO
REGISTER_ADR=0
[ADC4]
REGISTER_NAME=ADC_UNREACHABLE
REGISTER_ADR=0x10
)");
  }
  TempDir dir_;
  // This initialiser uses dir_. Members are built in declaration order, so dir_ must stay declared
  // above ini_.
  const std::string ini_ = dir_.file("registers.ini");
};

TEST_F(RegisterIniTest, FindsRegistersAndTheirBitFields) {
  uint32_t address = 0, slave = 0, first = 0, count = 0;
  ASSERT_EQ(dvg0_01GetRegAddr(ini_.c_str(), "ADC", "ADC_CTRL", &address), 0u);
  EXPECT_EQ(address, 0x4800A000u);
  ASSERT_EQ(dvg0_02GetRegAddrWithI2cAddr(ini_.c_str(), "ADC", "ADC_I2C", &slave, &address), 0u);
  EXPECT_EQ(slave, 0x48u);
  EXPECT_EQ(address, 0x1Cu);
  // BIT_NUM_1=4-7 reads as first bit 4 and a count of 7-4+1 = 4.
  ASSERT_EQ(dvg0_03GetRegAddrWithBitOffset(ini_.c_str(), "ADC", "ADC_CTRL", "CHANNEL", &address,
                                           &first, &count),
            0u);
  EXPECT_EQ(first, 4u);
  EXPECT_EQ(count, 4u);
  ASSERT_EQ(dvg0_03GetRegAddrWithBitOffset(ini_.c_str(), "ADC", "ADC_CTRL", "ENABLE", &address,
                                           &first, &count),
            0u);
  // A single bit number such as BIT_NUM_0=0 gives a count of 1.
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(count, 1u);
  uint32_t mask = 0;
  // Here first is 0, so the mask spans bits 4 to 7: four ones shifted left by 4 gives 0xF0.
  ASSERT_EQ(dvg0_04GetMask(first + 4, 4, &mask), 0u);
  EXPECT_EQ(mask, 0xF0u);
  // A width of the full 32 bits must give all ones, not overflow to zero.
  ASSERT_EQ(dvg0_04GetMask(0, 32, &mask), 0u);
  EXPECT_EQ(mask, 0xFFFFFFFFu);
}

TEST_F(RegisterIniTest, MissingOrZeroEntriesAreBadParameters) {
  uint32_t address = 7, slave = 0, first = 0, count = 0;
  // All three dvg0_01 failures below, including a missing file, return this same word.
  const uint32_t bad1 = msgDescErrorWord(kMsgDescLayerRegister, 1, kMsgDescErrorParameters);
  EXPECT_EQ(dvg0_01GetRegAddr(ini_.c_str(), "ADC", "ADC_ZERO", &address), bad1);
  EXPECT_EQ(dvg0_01GetRegAddr(ini_.c_str(), "ADC", "ADC_UNREACHABLE", &address), bad1)
      << "the search ends at the first section without a name";
  // A file that does not exist is reported as bad parameters too, not as a separate error.
  EXPECT_EQ(dvg0_01GetRegAddr(dir_.file("none.ini").c_str(), "ADC", "ADC_CTRL", &address), bad1);
  EXPECT_EQ(address, 7u);
  EXPECT_EQ(dvg0_02GetRegAddrWithI2cAddr(ini_.c_str(), "ADC", "ADC_CTRL", &slave, &address),
            msgDescErrorWord(kMsgDescLayerRegister, 2, kMsgDescErrorParameters));
  EXPECT_EQ(dvg0_03GetRegAddrWithBitOffset(ini_.c_str(), "ADC", "ADC_CTRL", "NOPE", &address,
                                           &first, &count),
            msgDescErrorWord(kMsgDescLayerRegister, 3, kMsgDescErrorParameters));
}

TEST_F(RegisterIniTest, AValueThatDoesNotFitReadsAsEmpty) {
  // Eleven bytes hold ten characters plus the terminator.
  char buffer[11];
  int32_t length = -1;
  // On success the return value is the string's length, the same number that is stored in length.
  EXPECT_EQ(dvg0_00ReadStringIniFile(ini_.c_str(), "ADC0", "REGISTER_NAME", "", sizeof buffer,
                                     buffer, &length),
            8u);
  EXPECT_STREQ(buffer, "ADC_CTRL");
  EXPECT_EQ(length, 8);
  // "0x4800A000" is ten characters and fills the buffer up to its last byte. That is read as
  // possibly cut, so the call returns 0 and sets length to 0.
  EXPECT_EQ(dvg0_00ReadStringIniFile(ini_.c_str(), "ADC0", "REGISTER_ADR", "", sizeof buffer,
                                     buffer, &length),
            0u)
      << "ten characters in an 11-byte buffer may have been cut";
  EXPECT_EQ(length, 0);
  // A missing section falls back to the default "none", and the call returns that default's
  // length, 4.
  EXPECT_EQ(dvg0_00ReadStringIniFile(ini_.c_str(), "ADC9", "REGISTER_NAME", "none", sizeof buffer,
                                     buffer, &length),
            4u);
  EXPECT_STREQ(buffer, "none");
}

}  // namespace
}  // namespace zor::test
