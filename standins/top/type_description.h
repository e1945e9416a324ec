#pragma once
// The type description read from a symbol.top file: every structure, union,
// typedef, enumeration and array that the messages are made of, with their
// sizes and field positions in bits. The text format and its layout rules are
// described in docs/definitions.md.
//
// A description is immutable once parsed and may be read from several
// threads at once.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zor::top {

// Longest type, field or enumerator name: the message-description caches key
// on names in 52-byte buffers.
inline constexpr size_t kMaxNameLength = 51;
// Largest size of any type, in bits, so that every bit offset fits in 32 bits.
inline constexpr uint64_t kMaxTypeBits = uint64_t{1} << 31;

enum class Category : char {
  kArray = 'A',
  kBasic = 'B',
  kEnumeration = 'E',
  kStructure = 'S',
  kUnion = 'U',
  kTypedef = 'T',
};

enum class Subtype : char {
  kNone = 0,
  kFloat = 'F',
  kPointer = 'P',
  kSigned = 'S',
  kUnsigned = 'U',
};

struct TypeNode;

struct FieldNode {
  std::string name;
  uint32_t bitPosition = 0;  // from the start of the structure or union
  const TypeNode* type = nullptr;
  const FieldNode* next = nullptr;
};

struct TypeNode {
  Category category = Category::kBasic;
  Subtype subtype = Subtype::kNone;
  uint32_t bits = 0;
  std::string id;                    // the name, or "#<n>" for an unnamed type
  const TypeNode* target = nullptr;  // typedef target or array element type
  uint32_t elementCount = 0;         // arrays
  std::vector<FieldNode> fields;     // structures and unions, in declaration order
};

class TypeDescription {
 public:
  // The named type (a built-in basic type or a declared one), or null.
  const TypeNode* find(std::string_view name) const;
  size_t typeCount() const { return types_.size(); }

 private:
  friend class DescriptionBuilder;
  std::vector<std::unique_ptr<TypeNode>> types_;
  std::unordered_map<std::string, const TypeNode*> byName_;
};

struct ParseResult {
  std::unique_ptr<TypeDescription> description;  // null on error
  std::string error;                             // "<file>:<line>:<column>: <what>" on error
};

// Parses the text of a symbol.top file; `fileName` only names it in errors.
// Never throws on bad input: any malformed text yields an error.
ParseResult parseTypeDescription(std::string_view text, std::string_view fileName);

}  // namespace zor::top
