// The phone's test process, message in, answers out.
#include <gtest/gtest.h>

#include "test_process.h"

namespace zor::sim {
namespace {

// The process is given 256 bytes of RAM at 0x1000, so valid addresses run from 0x1000 to 0x10FF.
class TestProcessTest : public ::testing::Test {
 protected:
  // Builds a request from the PC to the VYR process with the given operation and command; `extra`
  // bytes are reserved after the type's fixed fields.
  Message request(const char* type, const char* operation, uint32_t command, size_t extra = 0) {
    Message m = Message::make(*layouts, type, extra);
    m.setHeader("PROCESS_PC", "PROCESS_VYR", operation);
    m.set("v_Command", command);
    return m;
  }
  uint32_t symbol(const char* name) { return layouts->symbol(name).value(); }
  // Expects exactly one answer and parses it as `type`. If there is none, an empty message is
  // parsed instead, so the test goes on after the failed expectation rather than indexing an empty
  // vector.
  Message only(const std::vector<std::vector<uint8_t>>& answers, const char* type) {
    EXPECT_EQ(answers.size(), 1u);
    return Message(*layouts, type, answers.empty() ? std::vector<uint8_t>{} : answers[0]);
  }

  std::unique_ptr<MessageLayouts> layouts = loadDefinitionLayouts(ZOR_INTERDEP_DIR);
  TestProcess process{*layouts, TestProcessConfig{.ramBase = 0x1000, .ramBytes = 256}};
};

TEST_F(TestProcessTest, PingComesBackAsItWent) {
  Message ping = Message::make(*layouts, "t_vyrtop_GenericPcSc");
  ping.setHeader("PROCESS_PC", "PROCESS_PC", "VYR_MAIN_EVENT");
  ping.set("v_Command", 47606);
  // A ping addressed to PROCESS_PC comes back as a single answer identical to the request, byte
  // for byte.
  EXPECT_EQ(process.answer(ping.bytes()), std::vector<std::vector<uint8_t>>{ping.bytes()});

  // With wrongEcho, the command field of the answer no longer holds the value sent.
  TestProcess wrong(*layouts, TestProcessConfig{.wrongEcho = true});
  EXPECT_NE(only(wrong.answer(ping.bytes()), "t_vyrtop_GenericPcSc").get("v_Command"), 47606u);
}

TEST_F(TestProcessTest, MemoryWrittenIsReadBack) {
  Message write =
      request("t_vyrmain_WriteMEMPcSc", "VYR_MAIN_EVENT", symbol("VYR_MAIN_WRITE_MEM_REQ"), 4);
  write.set("p_Address", 0x1010);
  write.set("v_Size", 4);
  // The four data bytes go into the four extra bytes reserved at the end of the request.
  std::copy_n(std::vector<uint8_t>{1, 2, 3, 4}.begin(), 4, write.bytes().end() - 4);
  const Message written = only(process.answer(write.bytes()), "t_vyrtop_GenericScPc");
  EXPECT_EQ(written.get("s_MsgHeader.v_OperationType"), symbol("VYR_MAIN_WRITE_MEM_CNF"));
  EXPECT_EQ(written.get("v_Error"), 0u);

  Message read =
      request("t_vyrmain_ReadMEMPcSc", "VYR_MAIN_EVENT", symbol("VYR_MAIN_READ_MEM_REQ"));
  // Reads from 0x100F for 6 bytes, one byte before and one after the 4 written at 0x1010. Those
  // edge bytes read as 0, so the RAM starts zeroed.
  read.set("p_Address", 0x100F);
  read.set("v_Size", 6);
  const Message answer = only(process.answer(read.bytes()), "t_vyrmain_ReadMEMScPc");
  EXPECT_EQ(answer.get("v_Error"), 0u);
  // The header's length field must equal the size of the whole answer.
  EXPECT_EQ(answer.get("s_MsgHeader.v_Length"), answer.bytes().size());
  const auto data = answer.tail();
  EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()),
            (std::vector<uint8_t>{0, 1, 2, 3, 4, 0}));
}

TEST_F(TestProcessTest, MemoryOutsideTheRamIsRefused) {
  // Each case fails its own bound. 0x0FFF lies below the base. 0x10FF plus 2 bytes runs past the
  // last byte. 257 bytes exceed the 256 given. 0xFFFFFFFF plus 1 byte would wrap a 32-bit end to
  // 0, and it must still be refused.
  for (auto [address, size] :
       {std::pair<uint32_t, uint32_t>{0x0FFF, 1}, {0x10FF, 2}, {0x1000, 257}, {0xFFFFFFFF, 1}}) {
    Message read =
        request("t_vyrmain_ReadMEMPcSc", "VYR_MAIN_EVENT", symbol("VYR_MAIN_READ_MEM_REQ"));
    read.set("p_Address", address);
    read.set("v_Size", size);
    EXPECT_EQ(only(process.answer(read.bytes()), "t_vyrmain_ReadMEMScPc").get("v_Error"), 1u)
        << address;
  }
}

TEST_F(TestProcessTest, RamAllocationsAreAlignedAndBounded) {
  auto allocate = [&](uint32_t size) {
    Message m =
        request("t_vyrmain_AllocateRAMPcSc", "VYR_MAIN_EVENT", symbol("VYR_MAIN_ALLOCATE_RAM_REQ"));
    m.set("v_Size", size);
    return only(process.answer(m.bytes()), "t_vyrmain_AllocateRAMScPc");
  };
  // The first allocation starts at the base. Ten bytes push the next one to 0x1020, so allocations
  // are placed on 0x20 steps.
  EXPECT_EQ(allocate(10).get("v_Address"), 0x1000u);
  const Message second = allocate(100);
  EXPECT_EQ(second.get("v_Address"), 0x1020u);
  EXPECT_EQ(second.get("s_MsgHeader.v_OperationType"), symbol("VYR_MAIN_ALLOCATE_RAM_CNF"));
  // After 100 bytes at 0x1020, which end at 0x1084, 200 more cannot fit below 0x1100, so the
  // request fails with v_Error 1.
  EXPECT_EQ(allocate(200).get("v_Error"), 1u);
}

TEST_F(TestProcessTest, IdentificationChecksThePinComplement) {
  // Identification carries the PIN plus 4 extra bytes holding its bitwise complement.
  Message id = request("t_vyrmain_IdentificationPcSc", "VYR_ID_EVENT", symbol("VYR_IDENTIFY"), 4);
  id.set("v_PIN", 0x12345678);
  const uint32_t complement = ~0x12345678u;
  // The complement is stored least significant byte first: byte i gets bits 8i to 8i+7 of
  // ~0x12345678.
  for (int i = 0; i < 4; ++i)
    id.bytes()[id.bytes().size() - 4 + i] = static_cast<uint8_t>(complement >> (8 * i));
  EXPECT_EQ(only(process.answer(id.bytes()), "t_vyrtop_GenericScPc").get("v_Error"), 0u);
  EXPECT_EQ(process.pin(), 0x12345678u);
  // Flipping one bit of the last byte, the complement's top byte, breaks the check, and the answer
  // has v_Error 1.
  id.bytes().back() ^= 1;
  EXPECT_EQ(only(process.answer(id.bytes()), "t_vyrtop_GenericScPc").get("v_Error"), 1u);
}

TEST_F(TestProcessTest, BackgroundLoopInBothStructures) {
  // By default the background loop uses the new structure, sent from PROCESS_ENV as
  // VYR_BACKGROUND_LOOP_REQ. With oldBackgroundLoop it has the size of the old structure.
  const Message fresh(*layouts, "t_vyrmain_NewBackGroundLoopScPc", process.backgroundLoopMessage());
  EXPECT_EQ(fresh.get("v_Identity"), symbol("VYR_BACKGROUND_LOOP_IDENTITY_FLASH"));
  EXPECT_EQ(fresh.get("s_MsgHeader.s_Transmitter"), symbol("PROCESS_ENV"));
  EXPECT_EQ(fresh.get("s_MsgHeader.v_OperationType"), symbol("VYR_BACKGROUND_LOOP_REQ"));
  TestProcess old(*layouts, TestProcessConfig{.oldBackgroundLoop = true});
  EXPECT_EQ(old.backgroundLoopMessage().size(),
            layouts->sizeOf("t_vyrmain_BackGroundLoopScPc").value());
}

TEST_F(TestProcessTest, ShortAndForeignMessagesGetNoAnswer) {
  // Two bytes are too short to be a message, and a message addressed to PROCESS_ENV is not for
  // this process; neither gets any answer.
  EXPECT_TRUE(process.answer(std::vector<uint8_t>{0x02, 0x00}).empty());
  Message other = Message::make(*layouts, "t_vyrtop_GenericPcSc");
  other.setHeader("PROCESS_PC", "PROCESS_ENV", "VYR_MAIN_EVENT");
  EXPECT_TRUE(process.answer(other.bytes()).empty());
}

}  // namespace
}  // namespace zor::sim
