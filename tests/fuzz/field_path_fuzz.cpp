// Resolves arbitrary field paths against a fixed type description and reads
// and writes the field in a buffer of the structure's exact size: the
// address sanitizer catches any access outside it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "field_access.h"
#include "field_path.h"
#include "index_lists.h"
#include "type_cache.h"
#include "zor/framework/top_api.h"

namespace {

// Type description that caches() writes to a temporary file and opens once for the whole run. It
// declares every root in kTypes, including a union, an array typedef, a two-dimensional array and
// bit fields of 4 and 24 bits.
const char* const kDescription = R"(
struct t_MsgHeader { u16 v_Length; u16 s_Transmitter; u16 s_Receiver; u16 v_OperationType; };
typedef u16 t_Word;
enum e_Mode : 8 { MODE_A };
struct t_Flags { u32 v_High : 4; u32 v_Mid : 24; u32 v_Low : 4; };
struct t_Slot { u16 v_Id; u8 v_State; e_Mode v_Mode; t_Flags s_Flags; };
union u_Value { u32 v_Word; u16 v_Half; t_Flags s_Flags; };
typedef t_Slot t_Slots[3];
struct t_Small { u8 v_A; u8 v_B; };
struct t_Req { t_MsgHeader s_MsgHeader; t_Slots a_Slot; u8 a_Grid[2][5]; u_Value u_Value;
  t_Word v_Word; f80 v_Long; ptr32 p_Address; t_Small s_Small; t_Flags a_Flags[2]; };
)";
// The first input byte picks one of these six roots by modulo, so every byte value names a
// declared type.
const char* const kTypes[] = {"t_Req", "t_Slot", "t_Flags", "t_Small", "u_Value", "t_Slots"};

// Aborting rather than returning makes the fuzzer record any broken promise as a crash.
void require(bool condition) {
  if (!condition) std::abort();
}

zor::msgdesc::TypeCaches& caches() {
  // Built once by a lambda-initialised static and never deleted, so it serves every later input.
  // The description must reach a file before top_open reads it, and the caches are created only
  // after top_open succeeds; the file is removed once it is opened.
  static zor::msgdesc::TypeCaches* opened = [] {
    char path[] = "/tmp/field_path_fuzz_XXXXXX";
    const int fd = mkstemp(path);
    require(fd >= 0);
    std::FILE* file = fdopen(fd, "w");
    std::fputs(kDescription, file);
    std::fclose(file);
    require(top_open(path, "") == 0);
    std::remove(path);
    auto* made = new zor::msgdesc::TypeCaches;
    require(made->create());
    return made;
  }();
  return *opened;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zor::msgdesc;
  // One byte chooses the type and one sets the index, and the remaining bytes form the path, which
  // may be empty.
  if (size < 2) return 0;
  const char* typeName = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
  // vl_I is registered once for this thread. Later inputs change only its value, which data[1]
  // sets as a signed byte in -128..127; for example, 0xFF gives -1.
  static IndexSlots slots{};
  static int32_t index = 0;
  static bool indexSet = [] {
    return setIndex(slots, currentThreadId(), "vl_I", &index, 1) == 0;
  }();
  require(indexSet);
  index = static_cast<int8_t>(data[1]);
  const std::string path(reinterpret_cast<const char*>(data + 2), size - 2);
  AccessContext context{caches(), slots, currentThreadId()};
  FieldProperty property;
  // Paths that do not resolve are skipped, so only resolved fields are checked against the bounds
  // they report.
  if (resolveField(context, typeName, path.c_str(), property) != 0) return 0;
  require(property.structureBits % 8 == 0);
  require(uint64_t{property.bitOffset} + property.sizeBits <= property.structureBits);
  // The buffer is exactly the structure's size, so any access past its end falls outside the
  // allocation, where the sanitizer sees it.
  std::vector<uint8_t> structure(property.structureBits / 8, 0xCC);
  std::vector<uint8_t> value(valueBytes(property) + 1, 0);
  readField(property, structure.data(), value.data());
  writeField(property, structure.data(), value.data());
  setFieldNumber(property, structure.data(), 0x12345678);
  swapField(property, structure.data(), [](void*, int32_t) { return 0u; });
  return 0;
}
