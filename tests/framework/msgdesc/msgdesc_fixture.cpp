#include "msgdesc_fixture.h"

#include <cstring>

#include "zor/framework/modloader_api.h"
#include "zor/framework/top_api.h"

// The module frame of msgdesc.so.
extern "C" int Init(GetModuleMethodFn getModuleMethod);

namespace zor::test {

const char* const kTestSymbolTop = R"(
struct t_MsgHeader { u16 v_Length; u16 s_Transmitter; u16 s_Receiver; u16 v_OperationType; };
typedef u16 t_Word;
enum e_Mode : 8 { MODE_A, MODE_B = 5 };
struct t_Flags { u32 v_High : 4; u32 v_Mid : 24; u32 v_Low : 4; };
struct t_Slot { u16 v_Id; u8 v_State; e_Mode v_Mode; };
union u_Value { u32 v_Word; u16 v_Half; };
typedef t_Slot t_SlotAlias;
struct t_TestReqPcSc {
  t_MsgHeader s_MsgHeader;
  t_Slot a_SlotResource[4];
  u32 v_SoftwareVersion[2];
  t_Flags s_Flags;
  s16 v_Signed;
  t_Word v_Word;
  f32 v_Float;
  f64 v_Double;
  ptr32 p_Address;
  u_Value u_Value;
  t_SlotAlias s_Alias;
  u8 a_Bytes[3];
};
struct t_A { u8 v_X; };
struct t_B { u8 v_X; };
struct t_C { u8 v_X; };
struct t_D { u8 v_X; };
struct t_E { u8 v_X; };
)";

// Under Process, each line is a bare "NAME value" pair; the other blocks use #define. The start
// test relies on the odd lines here: a #define inside Process, a repeated PROCESS_VYR, a decimal
// under Messages and a name with dashes.
const char* const kTestSymbolDef = R"(Test definitions.
/* Process
PROCESS_MIS 12
PROCESS_VYR 2
#define PROCESS_SKIPPED 3
PROCESS_EDP -4
PROCESS_VYR 99
*/
/* Timer */
#define TIMER_ONE 0x10
/* Messages */
#define VYR_MAIN_EVENT 0x0102
#define VYR_DECIMAL 258
#define MSG-WITH-DASH 0x7
/* Detail */
/* Constant */
#define CONST_HEX 0x20
#define CONST_DEC 33
/* End of constants */
)";

namespace {

// Set by SetUp and read by the resolver's plain function, which has no other way to reach the
// fixture.
std::string interdependenceDirectory;

int fakeGetFilePath(const char* typeName, int32_t capacityBytes, char* directory) {
  if (std::strcmp(typeName, "FILE_TYPE_INTERDEP") != 0) return zor::framework::kFileTypeUnknown;
  // The text and its terminator must both fit in capacityBytes, so a path of exactly capacity
  // minus 1 characters still fits.
  if (interdependenceDirectory.size() + 1 > static_cast<size_t>(capacityBytes)) {
    return zor::framework::kFileTypeBufferTooSmall;
  }
  std::memcpy(directory, interdependenceDirectory.c_str(), interdependenceDirectory.size() + 1);
  return 0;
}

void* fakeResolver(const char* module, const char* function) {
  if (std::strcmp(module, "modloader") == 0 && std::strcmp(function, "DllGetFilePath") == 0) {
    return reinterpret_cast<void*>(&fakeGetFilePath);
  }
  return nullptr;
}

}  // namespace

void MsgDescTest::SetUp() {
  interdependenceDirectory = dir_.path().string();
  ASSERT_EQ(Init(&fakeResolver), 0);
}

void MsgDescTest::TearDown() {
  dvg2_01PcEmbExit();
  EXPECT_EQ(top_live_handle_count(), 0) << "top handles leaked";
}

uint32_t MsgDescTest::start(const char* symbolTop, const char* symbolDef) {
  if (symbolTop != nullptr) writeFile(dir_.file("symbol.top"), symbolTop);
  if (symbolDef != nullptr) writeFile(dir_.file("symbol.def"), symbolDef);
  return dvg2_00PcEmbInit();
}

}  // namespace zor::test
