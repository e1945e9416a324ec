// The definition table's hash and the symbol.def block reader, on the core
// library (no module state).
#include <gtest/gtest.h>

#include <string>

#include "definition_table.h"
#include "field_path.h"
#include "symbol_def_reader.h"
#include "temp_dir.h"

namespace zor::test {
namespace {

using namespace zor::msgdesc;

// The destructor frees every node the table still holds, so a failed assertion leaves nothing
// allocated.
class SymbolTable : public ::testing::Test {
 protected:
  ~SymbolTable() override { clearSymbols(buckets_); }
  Buckets buckets_{};
};

TEST(SymbolHashTest, FollowsTheCharacterCodes) {
  struct Case {
    const char* name;
    uint32_t bucket;
  };
  // Digits count 1 to 10, '_' counts 11, 'A' to 'Z' count 12 to 37 and 'a' to 'z' count 38 to 63,
  // folded in base 63 modulo 1000. For "AB", 12*63+13 = 769. Any other character, such as '-' or a
  // space, makes the whole hash 0, the same as an empty name.
  const Case cases[] = {{"", 0},
                        {"0", 1},
                        {"_", 11},
                        {"A", 12},
                        {"a", 38},
                        {"AB", (12 * 63 + 13) % 1000},
                        {"zzzz", ((63 * 63 + 63) * 63 * 63 + 63 * 63 + 63) % 1000},
                        {"A-B", 0},
                        {"PROCESS PC", 0}};
  // Each failing name is printed with its message so the bad case can be spotted.
  for (const Case& c : cases) EXPECT_EQ(hashName(c.name), c.bucket) << c.name;
}

TEST_F(SymbolTable, OnlyLinesMatchingTheBlocksPatternAreEntered) {
  struct Case {
    SymbolBlock block;
    const char* line;
    const char* name;  // null: nothing entered
    int32_t value;
  };
  // Process lines are a bare "NAME value" in decimal, which may be negative and may end in a tab
  // or CR. Messages need "#define NAME 0x..." in hex with a lowercase x, so decimal and 0X lines
  // are skipped. Constant lines take decimal or hex, so 0x21 and 33 give the same 33.
  const Case cases[] = {
      {SymbolBlock::kProcess, "PROCESS_PC 12\n", "PROCESS_PC", 12},
      {SymbolBlock::kProcess, "PROCESS_NEG\t-7\r\n", "PROCESS_NEG", -7},
      {SymbolBlock::kProcess, "#define PROCESS_X 12\n", nullptr, 0},
      {SymbolBlock::kProcess, "*/\n", nullptr, 0},
      {SymbolBlock::kMessages, "#define OP_A 0x0102\n", "OP_A", 258},
      {SymbolBlock::kMessages, "#define  OP_B\t0xffff\n", "OP_B", 0xFFFF},
      {SymbolBlock::kMessages, "#define OP_C 258\n", nullptr, 0},
      {SymbolBlock::kMessages, "#define OP_D 0X10\n", nullptr, 0},
      {SymbolBlock::kMessages, "/* Detail */\n", nullptr, 0},
      {SymbolBlock::kConstant, "#define C_DEC 33\n", "C_DEC", 33},
      {SymbolBlock::kConstant, "#define C_HEX 0x21\n", "C_HEX", 33},
      // A name longer than 51 characters is skipped, not cut.
      {SymbolBlock::kProcess, "PROCESS_AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA12 5\n",
       nullptr, 0},
  };
  for (const Case& c : cases) {
    // Each case gets its own table, so counting non-empty buckets sees only that case's line.
    Buckets table{};
    // Returning 0 means no error. The call still returns 0 when the line enters nothing.
    ASSERT_EQ(parseSymbolLine(c.block, c.line, table), 0u) << c.line;
    int entries = 0;
    // A table whose buckets are all null holds no entry.
    for (const t_vadedov_DefElmt* head : table) entries += head != nullptr;
    if (c.name == nullptr) {
      EXPECT_EQ(entries, 0) << c.line;
    } else {
      const t_vadedov_DefElmt* node = findSymbol(table, c.name);
      ASSERT_NE(node, nullptr) << c.line;
      EXPECT_EQ(node->v_Value, c.value) << c.line;
    }
    // The table is local to the loop, so it is cleared here rather than by the fixture's
    // destructor.
    clearSymbols(table);
  }
}

TEST_F(SymbolTable, BlocksAreFoundAnywhereAndLongLinesAreSplit) {
  TempDir dir;
  const std::string longLine(700, 'x');
  writeFile(dir.file("symbol.def"), "/* Messages */\n#define OP 0x1\n" + longLine +
                                        "\n/* Detail\n#define AFTER 0x2\n"
                                        "/* Process\nP_ONE 1\nP_ONE 2\n*/\nP_OUTSIDE 3\n/* Timer "
                                        "*/\n#define T 0x4\n/* Messages */\n");
  ASSERT_EQ(readSymbolFile(dir.file("symbol.def").c_str(), buckets_), 0u);
  for (const char* name : {"OP", "P_ONE", "T"})
    EXPECT_NE(findSymbol(buckets_, name), nullptr) << name;
  // For a duplicate name, the first value read, 1, is kept.
  EXPECT_EQ(findSymbol(buckets_, "P_ONE")->v_Value, 1);
  EXPECT_EQ(findSymbol(buckets_, "AFTER"), nullptr);
  EXPECT_EQ(findSymbol(buckets_, "P_OUTSIDE"), nullptr);
  // A missing file gives a nonzero error word built from 4, 5 and 52 instead of 0.
  EXPECT_EQ(readSymbolBlock(dir.file("none.def").c_str(), SymbolBlock::kProcess, buckets_),
            zor::framework::msgDescErrorWord(4, 5, 52));
}

TEST(FieldPathTest, SplitsComponents) {
  struct Case {
    const char* path;
    bool ok;
    const char* name = "";
    PathComponent::Index index = PathComponent::Index::kNone;
    int64_t number = 0;
    const char* variable = "";
    const char* rest = "";
  };
  using I = PathComponent::Index;
  // Only the first component is split off: a name, an optional [number] or [variable], then
  // everything after the first '.' as rest. A failure comes from an empty or dotted edge, empty or
  // unclosed brackets, text after ']', a bad or lone-minus number, a dotted variable or a space.
  const Case cases[] = {
      {"s_MsgHeader.v_Length", true, "s_MsgHeader", I::kNone, 0, "", "v_Length"},
      {"a_Slot[3]", true, "a_Slot", I::kNumber, 3, "", ""},
      {"a_Slot[-2].v_X.v_Y", true, "a_Slot", I::kNumber, -2, "", "v_X.v_Y"},
      {"a_Slot[vl_Index].v_X", true, "a_Slot", I::kVariable, 0, "vl_Index", "v_X"},
      {"", false},
      {".v_X", false},
      {"v_X.", false},
      {"a[]", false},
      {"a[3", false},
      {"a[3]x", false},
      {"a[3x]", false},
      {"a[-]", false},
      {"a[v.w]", false},
      {"v X", false},
  };
  for (const Case& c : cases) {
    PathComponent component;
    ASSERT_EQ(splitPathComponent(c.path, component), c.ok) << c.path;
    // When a split fails, the contents of component are not checked.
    if (!c.ok) continue;
    EXPECT_EQ(component.name, c.name) << c.path;
    EXPECT_EQ(component.index, c.index) << c.path;
    EXPECT_EQ(component.number, c.number) << c.path;
    EXPECT_EQ(component.variable, c.variable) << c.path;
    EXPECT_EQ(component.rest, c.rest) << c.path;
  }
}

}  // namespace
}  // namespace zor::test
