// The symbol.top reader: layouts computed by the documented rules, strict
// errors with file, line and column, and the top.so handle interface.
#include <gtest/gtest.h>

#include "temp_dir.h"
#include "type_description.h"
#include "zor/framework/top_api.h"

namespace zor::test {
namespace {

using zor::top::Category;
using zor::top::parseTypeDescription;

// Returns the first field of `type` with that name, or null when none matches, so each expectation
// below can report a missing field by name.
const zor::top::FieldNode* field(const zor::top::TypeNode* type, const std::string& name) {
  for (const auto& f : type->fields) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// Fields are packed with no alignment padding: each starts at the bit where the one before it
// ended, so a u32 may sit at an odd byte.
TEST(TopReaderTest, LaysOutFieldsByTheDocumentedRules) {
  const auto parsed = parseTypeDescription(R"(
    # packed, in declaration order
    struct t_Header { u16 v_Length; u16 s_Transmitter; u16 s_Receiver; u16 v_OperationType; };
    typedef u8 t_Name[2][3];      // two rows of three
    enum e_Kind : 16 { KIND_A = -1, KIND_B, KIND_C = 0x10, };
    struct t_Bits { u32 v_A : 3; s32 v_B : 5; u16 v_C : 8; };
    union u_Any { f80 v_Long; u8 v_Byte; };
    /* a structure of every kind */
    struct t_Msg {
      t_Header s_MsgHeader;
      u8 v_Flag;
      u32 v_Odd;
      t_Name a_Name;
      e_Kind v_Kind;
      t_Bits s_Bits;
      u_Any u_Value;
      ptr32 p_Next;
      f64 a_Samples[3];
    };
  )",
                                           "test.top");
  // On failure `description` is null and `error` carries the message, so the message is streamed
  // here to show why the parse failed.
  ASSERT_TRUE(parsed.description) << parsed.error;
  const auto* msg = parsed.description->find("t_Msg");
  ASSERT_NE(msg, nullptr);
  struct Expect {
    const char* name;
    uint32_t bitPosition;
    uint32_t bits;
  };
  // Worked through, with fields packed back to back. The header is four u16, 64 bits, so v_Flag
  // starts at 64 and v_Odd at 72. a_Name is 2×3×8 = 48 bits, at 104. v_Kind takes the enum's
  // declared width of 16 bits, at 152. s_Bits is a 32-bit unit, at 168. The union is as wide as
  // its widest member, the f80, 80 bits at 200. p_Next is 32 bits at 280, and a_Samples is 3×64 =
  // 192 bits at 312.
  const Expect expected[] = {{"s_MsgHeader", 0, 64}, {"v_Flag", 64, 8},   {"v_Odd", 72, 32},
                             {"a_Name", 104, 48},    {"v_Kind", 152, 16}, {"s_Bits", 168, 32},
                             {"u_Value", 200, 80},   {"p_Next", 280, 32}, {"a_Samples", 312, 192}};
  for (const Expect& e : expected) {
    const auto* f = field(msg, e.name);
    ASSERT_NE(f, nullptr) << e.name;
    EXPECT_EQ(f->bitPosition, e.bitPosition) << e.name;
    EXPECT_EQ(f->type->bits, e.bits) << e.name;
  }
  // 312 + 192 = 504, the end of the last field, so the structure has no trailing padding.
  EXPECT_EQ(msg->bits, 504u);
  // The typedef keeps its own node; the array behind it is outer-first, an array of 2 rows whose
  // element type is an array of 3.
  const auto* name = field(msg, "a_Name")->type;
  ASSERT_EQ(name->category, Category::kTypedef);
  ASSERT_EQ(name->target->category, Category::kArray);
  EXPECT_EQ(name->target->elementCount, 2u);
  EXPECT_EQ(name->target->target->elementCount, 3u);
  const auto* bits = parsed.description->find("t_Bits");
  // Bit fields are packed from bit 0 in order: v_A takes bits 0..2, v_B starts at 3 and v_C at 3 +
  // 5 = 8. A bit field's own type is as wide as its declared width, 8 and not the u16's 16, and an
  // s32 field keeps the signed subtype 'S'.
  EXPECT_EQ(field(bits, "v_B")->bitPosition, 3u);
  EXPECT_EQ(field(bits, "v_C")->bitPosition, 8u);
  EXPECT_EQ(field(bits, "v_C")->type->bits, 8u);
  EXPECT_EQ(static_cast<char>(field(bits, "v_B")->type->subtype), 'S');
}

// Every error names the file, then the 1-based line and column where it was found, and no partial
// description is returned.
TEST(TopReaderTest, MalformedTextIsRejectedWithItsPosition) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Columns point at the offending token; for the missing ';' the text is 22 characters long, so
  // the end of file is column 23.
  const Case cases[] = {
      {"struct t_A { u8 v_X; }", "f.top:1:23: expected ';' at end of file"},
      {"struct t_A { t_B v_X; };", "f.top:1:14: unknown type 't_B'"},
      {"struct t_A { u8 v_X; };\nstruct t_A { u8 v_Y; };",
       "f.top:2:8: type 't_A' is already defined"},
      {"struct t_A { u8 v_X; u16 v_X; };", "f.top:1:26: field 'v_X' appears twice"},
      {"struct t_A {\n};", "f.top:2:1: empty structure"},
      {"struct t_A { u8 v_X : 9; };", "f.top:1:23: bit-field width exceeds its type"},
      {"struct t_A { u32 v_X : 20; u32 v_Y : 13; };",
       "f.top:1:38: bit fields of one structure exceed 32 bits"},
      {"struct t_A { u8 v_A; u32 v_X : 2; };",
       "f.top:1:22: a structure with bit fields holds only bit fields"},
      {"struct t_A { u32 v_X : 2; u8 v_A; };",
       "f.top:1:27: a structure with bit fields holds only bit fields"},
      {"struct t_A { f32 v_X : 2; };", "f.top:1:14: a bit field needs a basic integer type"},
      {"union u_A { u32 v_X : 2; };", "f.top:1:23: bit fields are not allowed in a union"},
      {"struct t_A { u8 a_X[0]; };", "f.top:1:21: an element count out of range 1..4294967295"},
      {"struct t_A { u32 a_X[70000][70000]; };", "f.top:1:21: array too large"},
      {"struct t_A { u8 a_X[0x1FFFFFFFF]; };", "f.top:1:21: number too large"},
      {"struct t_A { u8 v_X; }; /* open", "f.top:1:25: unterminated comment"},
      {"struct t_A { u8 v_X$; };", "f.top:1:20: unexpected character '$'"},
      {"struct t_A { u8 v_\x01; };", "f.top:1:19: unexpected byte 0x01"},
      {"enum e_A : 12 { X };", "f.top:1:12: enumeration width must be 8, 16 or 32"},
      {"typedef u8;", "f.top:1:11: expected the typedef's name before ';'"},
      {"strukt t_A { u8 v_X; };",
       "f.top:1:1: expected 'struct', 'union', 'typedef' or 'enum' before 'strukt'"},
      {"struct t_A { u8 v_X; 12 };", "f.top:1:22: expected a type name before '12'"},
      {"struct t_AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA { u8 v_X; };",
       "f.top:1:8: name longer than 51 characters"},
  };
  // A rejected text must yield no description at all and exactly this message.
  for (const Case& c : cases) {
    const auto parsed = parseTypeDescription(c.text, "f.top");
    EXPECT_EQ(parsed.description, nullptr) << c.text;
    EXPECT_EQ(parsed.error, c.error) << c.text;
  }
}

// top_open returns 1 on failure with the reason kept for top_last_error, and 0 on success. t_S is
// 16 + 4×8 = 48 bits, with a_B at bit 16.
TEST(TopLibraryTest, AnswersThroughHandlesAndReleasesThem) {
  TempDir dir;
  writeFile(dir.file("symbol.top"), "typedef u16 t_W;\nstruct t_S { t_W v_A; u8 a_B[4]; };\n");
  ASSERT_EQ(top_open(dir.file("missing.top").c_str(), ""), 1);
  EXPECT_NE(std::string(top_last_error()).find("cannot be opened"), std::string::npos);
  ASSERT_EQ(top_open(dir.file("symbol.top").c_str(), ""), 0) << top_last_error();
  top_handle s = top_extract_type_by_name("t_S");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(top_extract_type_by_name("t_None"), nullptr);
  EXPECT_EQ(top_CATEGORY(s), 'S');
  EXPECT_EQ(top_BITSIZE(s), 48u);
  EXPECT_STREQ(top_ID(s), "t_S");
  top_field a = top_FIELD(s);
  top_field b = top_F_SUIVANT(a);
  EXPECT_EQ(top_F_SUIVANT(b), nullptr);
  EXPECT_STREQ(top_F_NAME(b), "a_B");
  EXPECT_EQ(top_F_BITPOS(b), 16u);
  // Resolving a field's type yields a new handle: 'T' for the typedef, whose target is the basic
  // u16 with subtype 'U'.
  top_handle w = top_get_field_type(a, s);
  EXPECT_EQ(top_CATEGORY(w), 'T');
  top_handle u16 = top_get_typedef_type(w);
  EXPECT_EQ(top_SUBTYPE(u16), 'U');
  top_handle array = top_get_field_type(b, s);
  EXPECT_EQ(top_A_NBELEM(array), 4u);
  top_handle element = top_get_array_type(array);
  EXPECT_EQ(top_BITSIZE(element), 8u);
  // Asking a typedef handle for an array element type gives null and counts no handle.
  EXPECT_EQ(top_get_array_type(w), nullptr);
  // Five handles are live, the five type handles; the two field handles are not among them. Each
  // one goes back through top_free_elem.
  EXPECT_EQ(top_live_handle_count(), 5);
  for (top_handle h : {s, w, u16, array, element}) top_free_elem(h);
  EXPECT_EQ(top_live_handle_count(), 0);
  // After the close, lookups return null instead of answering from the released description.
  top_close_api();
  EXPECT_EQ(top_extract_type_by_name("t_S"), nullptr);
}

}  // namespace
}  // namespace zor::test
