// Feeds arbitrary text to the symbol.top reader and checks what it accepts
// against the layout rules it promises: every field inside its structure,
// every type below the size bound, every error naming a position.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "type_description.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const zor::top::ParseResult parsed = zor::top::parseTypeDescription(text, "fuzz.top");
  require((parsed.description == nullptr) != parsed.error.empty());
  if (!parsed.description) {
    require(parsed.error.rfind("fuzz.top:", 0) == 0);
    return 0;
  }
  // Every declared name is found again; walk each structure's fields.
  for (size_t pos = 0; pos < text.size();) {
    const size_t end = text.find_first_of(" \t\r\n{};:[],=#/", pos);
    const std::string_view word =
        text.substr(pos, end == std::string_view::npos ? text.npos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    const zor::top::TypeNode* type = parsed.description->find(word);
    if (type == nullptr) continue;
    require(type->bits < zor::top::kMaxTypeBits);
    for (const zor::top::FieldNode& field : type->fields) {
      require(uint64_t{field.bitPosition} + field.type->bits <= type->bits);
      if (type->category == zor::top::Category::kUnion) require(field.bitPosition == 0);
    }
  }
  return 0;
}
