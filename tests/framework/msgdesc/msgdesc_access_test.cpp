// Structure access through msgdesc.so: allocation, field paths, every
// access type, swaps, index variables and the errors of bad paths. Every
// structure is allocated at its exact size, so a write outside it shows
// under the address sanitizer.
#include <cstring>

#include "msgdesc_fixture.h"
#include "zor/framework/top_api.h"

namespace zor::test {
namespace {

using namespace zor::framework;

// The structure used by every AccessTest. In kTestSymbolTop it is laid out without padding in 67
// bytes: header 0-7, four 4-byte slots 8-23, versions 24-31, flags 32-35, then v_Signed 36, v_Word
// 38, v_Float 40, v_Double 44, p_Address 52, u_Value 56, s_Alias 60 and a_Bytes 64-66.
constexpr const char* kReq = "t_TestReqPcSc";

// Builds the error word that the type layer returns from the given function number with the given
// error.
uint32_t typeError(uint32_t function, uint32_t error) {
  return msgDescErrorWord(kMsgDescLayerType, function, error);
}

// Reverses size bytes in place and always returns 0. For example, the two bytes {67, 0} become {0,
// 67}. With an odd size, the middle byte stays where it is.
uint32_t swapBytes(void* address, int32_t size) {
  auto* bytes = static_cast<uint8_t*>(address);
  for (int i = 0; i < size / 2; ++i) std::swap(bytes[i], bytes[size - 1 - i]);
  return 0;
}

// Each test starts msgdesc on the default test files and owns one freshly allocated request.
// TearDown frees it before the base TearDown shuts msgdesc down and checks for leaked handles.
class AccessTest : public MsgDescTest {
 protected:
  void SetUp() override {
    MsgDescTest::SetUp();
    ASSERT_EQ(start(), 0u);
    ASSERT_EQ(dvg2_18StructAlloc(kReq, &message_), 0u);
    bytes_ = static_cast<uint8_t*>(message_);
  }
  void TearDown() override {
    dvg2_24StructFree(message_);
    MsgDescTest::TearDown();
  }

  uint32_t setNumber(const char* path, int32_t number) {
    return dvg2_21SetNumFieldValueToStruct(kReq, message_, path, number);
  }
  template <typename T>
  T get(const char* path) {
    T value{};
    EXPECT_EQ(dvg2_07GetFieldValueFromStruct(kReq, message_, path, &value), 0u) << path;
    return value;
  }
  // Reads 4 bytes at any offset through memcpy, so an unaligned offset is fine. The bytes are read
  // in host order.
  uint32_t word(size_t offset) const {
    uint32_t value;
    std::memcpy(&value, bytes_ + offset, 4);
    return value;
  }

  void* message_ = nullptr;
  uint8_t* bytes_ = nullptr;
};

TEST_F(AccessTest, AllocatesTheExactSizeFilledWithCC) {
  uint32_t size = 0;
  ASSERT_EQ(dvg2_06GetSizeOfStruct(kReq, &size), 0u);
  EXPECT_EQ(size, 67u);
  // A fresh allocation has every one of its 67 bytes set to 0xCC.
  for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(bytes_[i], 0xCC) << i;
  // Preset to a non-null address so the test can see that a failed allocation writes null.
  void* missing = &size;
  EXPECT_EQ(dvg2_18StructAlloc("t_Unknown", &missing), typeError(50, kMsgDescErrorNotFound));
  EXPECT_EQ(missing, nullptr);
}

TEST_F(AccessTest, HeaderLengthIsSetAndSwappedToPhoneOrder) {
  uint32_t size = 0;
  ASSERT_EQ(dvg2_06GetSizeOfStruct(kReq, &size), 0u);
  ASSERT_EQ(setNumber("s_MsgHeader.v_Length", static_cast<int32_t>(size)), 0u);
  ASSERT_EQ(setNumber("s_MsgHeader.v_OperationType", 0x0102), 0u);
  // A set stores the value in host order: 67 lands as {67, 0} in bytes 0 and 1.
  EXPECT_EQ(bytes_[0], 67);
  EXPECT_EQ(bytes_[1], 0);
  // Before any swap function is registered, a swap fails with the access layer's null-pointer
  // error for function 11.
  EXPECT_EQ(dvg2_09SwapFieldValueFromStruct(kReq, message_, "s_MsgHeader.v_Length"),
            msgDescErrorWord(kMsgDescLayerAccess, 11, kMsgDescErrorNullPointer))
      << "no swap function registered yet";
  ASSERT_EQ(dvg2_10SetFctSwapValue(&swapBytes), 0u);
  // The registered swapBytes reverses only the two bytes of v_Length.
  ASSERT_EQ(dvg2_09SwapFieldValueFromStruct(kReq, message_, "s_MsgHeader.v_Length"), 0u);
  EXPECT_EQ(bytes_[0], 0);
  EXPECT_EQ(bytes_[1], 67);
  // The neighbouring field written before the swap keeps its value.
  EXPECT_EQ(get<uint16_t>("s_MsgHeader.v_OperationType"), 0x0102);
  void* field = nullptr;
  ASSERT_EQ(dvg2_12GetPtrToStructField(kReq, message_, "s_MsgHeader.v_OperationType", &field), 0u);
  // v_OperationType is the fourth u16 of the header, at offset 6.
  EXPECT_EQ(field, bytes_ + 6);
}

TEST_F(AccessTest, EveryAccessTypeReadsAndWritesItsWidth) {
  struct Case {
    const char* path;
    int32_t number;
    size_t offset;
    size_t bytes;
    uint64_t stored;  // the field's bytes after setting `number`, little-endian
  };
  const Case cases[] = {
      {"a_SlotResource[0].v_Id", 0x12345, 8, 2, 0x2345},  // a 16-bit field keeps the low bits
      {"a_SlotResource[3].v_State", 0x1FF, 8 + 12 + 2, 1, 0xFF},
      {"a_SlotResource[1].v_Mode", 5, 8 + 4 + 3, 1, 5},  // 8-bit enumeration
      {"v_SoftwareVersion[1]", -1, 28, 4, 0xFFFFFFFF},
      {"v_Signed", -2, 36, 2, 0xFFFE},
      {"v_Word", 0x1234, 38, 2, 0x1234},  // typedef of u16
      {"p_Address", 0x40001000, 52, 4, 0x40001000},
      {"u_Value.v_Half", 0x11223344, 56, 2, 0x3344},
      {"s_Alias.v_Id", 7, 60, 2, 7},
      {"a_Bytes[2]", 9, 66, 1, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(setNumber(c.path, c.number), 0u);
    uint64_t stored = 0;
    std::memcpy(&stored, bytes_ + c.offset, c.bytes);
    EXPECT_EQ(stored, c.stored);
    uint64_t read = 0;
    ASSERT_EQ(dvg2_07GetFieldValueFromStruct(kReq, message_, c.path, &read), 0u);
    EXPECT_EQ(read, c.stored);
    // Writing the value back through dvg2_08 stores the same bytes; a
    // pointer (a phone address) is never copied in from a PC value.
    const bool pointer = std::strncmp(c.path, "p_", 2) == 0;
    // The field is zeroed first, so the check below sees only what dvg2_08 wrote.
    std::memset(bytes_ + c.offset, 0, c.bytes);
    ASSERT_EQ(dvg2_08SetFieldValueToStruct(kReq, message_, c.path, &read), 0u);
    std::memcpy(&stored, bytes_ + c.offset, c.bytes);
    EXPECT_EQ(stored, pointer ? 0 : c.stored);
  }
  // An integer stored into a float or double field is converted, so -3 reads back as -3.0f.
  ASSERT_EQ(setNumber("v_Float", -3), 0u);
  EXPECT_EQ(get<float>("v_Float"), -3.0f);
  ASSERT_EQ(setNumber("v_Double", 1000000), 0u);
  EXPECT_EQ(get<double>("v_Double"), 1000000.0);
}

TEST_F(AccessTest, BitFieldsCountFromTheWordsMostSignificantBit) {
  // The field is cleared first because the allocation filled it with 0xCC.
  std::memset(bytes_ + 32, 0, 4);
  // Fields are placed from the top bit down: v_High takes bits 31-28, v_Mid bits 27-4 and v_Low
  // bits 3-0.
  ASSERT_EQ(setNumber("s_Flags.v_Low", 0xF), 0u);
  EXPECT_EQ(word(32), 0x0000000Fu) << "4 bits at position 28 are the lowest four";
  // 0x1A is masked to its 4 bits, giving 0xA, which is placed in the top nibble.
  ASSERT_EQ(setNumber("s_Flags.v_High", 0x1A), 0u);
  EXPECT_EQ(word(32), 0xA000000Fu) << "value masked to the field's width";
  // 0x123456 fills the 24 bits of v_Mid, shifted left by 4: 0x01234560. Added to the word so far
  // this gives 0xA123456F.
  ASSERT_EQ(setNumber("s_Flags.v_Mid", 0x123456), 0u);
  EXPECT_EQ(word(32), 0xA123456Fu);
  EXPECT_EQ(get<uint32_t>("s_Flags.v_Mid"), 0x123456u);
  EXPECT_EQ(get<uint8_t>("s_Flags.v_High"), 0xA);
  // A bit field cannot be swapped on its own; the type layer refuses it with function 9.
  EXPECT_EQ(dvg2_09SwapFieldValueFromStruct(kReq, message_, "s_Flags.v_High"),
            typeError(9, kMsgDescErrorTypeUnknown));
  // A whole structure of bit fields is 32 bits: copied and swapped as one.
  uint32_t whole = 0;
  ASSERT_EQ(dvg2_07GetFieldValueFromStruct(kReq, message_, "s_Flags", &whole), 0u);
  EXPECT_EQ(whole, 0xA123456Fu);
}

TEST_F(AccessTest, IndexVariablesArePerThreadAndUnsetByKey) {
  int32_t slot = 2;
  // Registers the name vl_SlotIndex as a pointer to slot under key 0x51, so a path can use it as
  // an array index.
  ASSERT_EQ(dvg2_13SetAsIndice("vl_SlotIndex", &slot, 0x51), 0u);
  ASSERT_EQ(setNumber("a_SlotResource[vl_SlotIndex].v_Id", 0xBEEF), 0u);
  EXPECT_EQ(get<uint16_t>("a_SlotResource[2].v_Id"), 0xBEEF);
  // The pointed-to value is read at each access, so changing slot redirects the next path without
  // registering again.
  slot = 3;  // the variable's current value counts
  ASSERT_EQ(setNumber("a_SlotResource[vl_SlotIndex].v_Id", 0xF00D), 0u);
  EXPECT_EQ(get<uint16_t>("a_SlotResource[3].v_Id"), 0xF00D);
  ASSERT_EQ(dvg2_22UnsetIndice(0x51), 0u);
  // Once its key is unset, the name no longer resolves, and the path fails with not-found from
  // function 10.
  EXPECT_EQ(setNumber("a_SlotResource[vl_SlotIndex].v_Id", 1),
            typeError(10, kMsgDescErrorNotFound));
  // Key 0 is refused with the access layer's null-pointer error.
  EXPECT_EQ(dvg2_22UnsetIndice(0),
            msgDescErrorWord(kMsgDescLayerAccess, 22, kMsgDescErrorNullPointer));

  int32_t values[21] = {};
  // Twenty registrations under one key succeed; the twenty-first is refused with the limit error.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(dvg2_13SetAsIndice("vl_I", &values[i], 7), 0u) << i;
  EXPECT_EQ(dvg2_13SetAsIndice("vl_I", &values[20], 7), typeError(10, kMsgDescErrorLimit));
  ASSERT_EQ(dvg2_22UnsetIndice(7), 0u);
}

TEST_F(AccessTest, UnsettingAnOlderKeyFirstKeepsTheNewerEntry) {
  int32_t first = 1, second = 2, third = 3;
  // vl_A is unset first, while vl_B, which was registered after it, must stay. vl_C is then added
  // behind vl_B.
  ASSERT_EQ(dvg2_13SetAsIndice("vl_A", &first, 1), 0u);
  ASSERT_EQ(dvg2_13SetAsIndice("vl_B", &second, 2), 0u);
  ASSERT_EQ(dvg2_22UnsetIndice(1), 0u);
  ASSERT_EQ(dvg2_13SetAsIndice("vl_C", &third, 3), 0u);
  EXPECT_EQ(setNumber("a_SlotResource[vl_B].v_Id", 0x22), 0u) << "vl_B survived";
  EXPECT_EQ(get<uint16_t>("a_SlotResource[2].v_Id"), 0x22);
  EXPECT_EQ(setNumber("a_SlotResource[vl_C].v_Id", 0x33), 0u);
  EXPECT_EQ(get<uint16_t>("a_SlotResource[3].v_Id"), 0x33);
  dvg2_22UnsetIndice(2);
  dvg2_22UnsetIndice(3);
}

TEST_F(AccessTest, BadPathsGiveTheirErrorWordAndTouchNothing) {
  int32_t negative = -1;
  // A registered variable whose value is negative, used in the vl_Neg case below.
  ASSERT_EQ(dvg2_13SetAsIndice("vl_Neg", &negative, 9), 0u);
  struct Case {
    const char* path;
    uint32_t error;
  };
  const Case cases[] = {
      {"a_SlotResource[4].v_Id", typeError(11, kMsgDescErrorLimit)},
      {"a_SlotResource[-1].v_Id", typeError(11, kMsgDescErrorLimit)},
      {"a_SlotResource[vl_Neg].v_Id", typeError(11, kMsgDescErrorLimit)},
      {"a_SlotResource[99999999999999999999].v_Id", typeError(11, kMsgDescErrorLimit)},
      {"a_SlotResource[vl_Unknown].v_Id", typeError(10, kMsgDescErrorNotFound)},
      {"a_SlotResource[].v_Id", typeError(5, kMsgDescErrorParameters)},
      {"a_SlotResource[1", typeError(5, kMsgDescErrorParameters)},
      {"v_Signed[0]", typeError(10, kMsgDescErrorNotAllowed)},
      {"v_Nothing", typeError(4, kMsgDescErrorNotFound)},
      {"s_MsgHeader.v_Nothing", typeError(4, kMsgDescErrorNotFound)},
      {"v_Signed.v_Deeper", typeError(4, kMsgDescErrorNotFound)},
      {"s_MsgHeader.", typeError(5, kMsgDescErrorParameters)},
      {"s_Msg-Header", typeError(5, kMsgDescErrorParameters)},
      {"", typeError(5, kMsgDescErrorParameters)},
  };
  // A snapshot of all 67 bytes, so the test can show that no failing path wrote anything.
  std::vector<uint8_t> before(bytes_, bytes_ + 67);
  for (const Case& c : cases) {
    EXPECT_EQ(setNumber(c.path, 0x5555), c.error) << c.path;
    uint32_t out = 0xDEAD;
    EXPECT_EQ(dvg2_07GetFieldValueFromStruct(kReq, message_, c.path, &out), c.error) << c.path;
    EXPECT_EQ(out, 0xDEADu) << "out variable untouched on failure: " << c.path;
  }
  EXPECT_EQ(std::vector<uint8_t>(bytes_, bytes_ + 67), before);
  // A whole structure that is not made of bit fields is refused as a number target by function 12.
  EXPECT_EQ(setNumber("s_Alias", 1), typeError(12, kMsgDescErrorTypeUnknown));
  // A union is reached as a bit field, which only the first word of its
  // structure can hold; its members are reached by name.
  EXPECT_EQ(setNumber("u_Value", 1), typeError(12, kMsgDescErrorTypeUnknown));
  // Only integer widths can be swapped; a float field gets the type-unknown error from function 9.
  EXPECT_EQ(dvg2_09SwapFieldValueFromStruct(kReq, message_, "v_Float"),
            typeError(9, kMsgDescErrorTypeUnknown));
  EXPECT_EQ(dvg2_07GetFieldValueFromStruct("t_Unknown", message_, "v_Signed", &negative),
            typeError(50, kMsgDescErrorNotFound));
  // A null structure is refused by the access layer before the path is looked at.
  EXPECT_EQ(dvg2_07GetFieldValueFromStruct(kReq, nullptr, "v_Signed", &negative),
            msgDescErrorWord(kMsgDescLayerAccess, 7, kMsgDescErrorNullPointer));
  dvg2_22UnsetIndice(9);
}

// p_vadedov_TopExtractList caches looked-up structures newest first and holds four entries. A
// lookup that misses evicts the last entry.
TEST_F(AccessTest, TheLeastRecentlyUsedStructureIsEvictedAndReleased) {
  uint32_t size = 0;
  for (const char* name : {"t_A", "t_B", "t_C", "t_D"})
    ASSERT_EQ(dvg2_06GetSizeOfStruct(name, &size), 0u);
  ASSERT_EQ(p_vadedov_TopExtractList->v_Count, 4);
  EXPECT_STREQ(p_vadedov_TopExtractList->a_Entry[0].a_Key, "t_D");
  ASSERT_EQ(dvg2_06GetSizeOfStruct("t_B", &size), 0u);  // a hit moves to the front
  EXPECT_STREQ(p_vadedov_TopExtractList->a_Entry[0].a_Key, "t_B");
  // A miss on t_E opens one handle and releases the evicted one, so the live handle count stays
  // the same.
  const int32_t handles = top_live_handle_count();
  ASSERT_EQ(dvg2_06GetSizeOfStruct("t_E", &size), 0u);
  EXPECT_EQ(top_live_handle_count(), handles) << "the evicted handle was released";
  const char* expected[] = {"t_E", "t_B", "t_D", "t_C"};  // t_A, the oldest, is gone
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(p_vadedov_TopExtractList->a_Entry[i].a_Key, expected[i]);
}

}  // namespace
}  // namespace zor::test
