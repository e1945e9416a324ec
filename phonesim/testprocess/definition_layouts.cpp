// Message layouts from the station's definition files: symbol values from
// symbol.def through the message description's reader, structures from
// symbol.top through the type-description reader. The phone knows no offset
// or value of its own.
#include <fstream>
#include <sstream>

#include "definition_table.h"
#include "message_layouts.h"
#include "symbol_def_reader.h"
#include "type_description.h"

namespace zor::sim {
namespace {

// Through typedefs to the type that has the fields or the size.
const top::TypeNode* resolved(const top::TypeNode* type) {
  while (type != nullptr && type->category == top::Category::kTypedef) type = type->target;
  // Stops at the first type that is not a typedef, or at null when the chain ends or the type was
  // not found.
  return type;
}

// Holds the parsed symbol.top tree and the symbol.def buckets, and answers every lookup from them
// alone.
class DefinitionLayouts : public MessageLayouts {
 public:
  // The symbol buckets are filled by the message-description reader and are released through the
  // same library.
  ~DefinitionLayouts() override { msgdesc::clearSymbols(symbols_); }

  // Returns an empty string on success, or a message naming the problem. symbol.top is parsed
  // first, and if that fails symbol.def is not read at all.
  std::string load(const std::string& directory) {
    std::ifstream in(directory + "/symbol.top");
    if (!in) return "cannot read " + directory + "/symbol.top";
    std::stringstream text;
    text << in.rdbuf();
    top::ParseResult parsed = top::parseTypeDescription(text.str(), "symbol.top");
    if (!parsed.description) return parsed.error;
    types_ = std::move(parsed.description);
    const std::string def = directory + "/symbol.def";
    if (msgdesc::readSymbolFile(def.c_str(), symbols_) != 0) return "cannot read " + def;
    return "";
  }

  std::optional<uint32_t> symbol(std::string_view name) const override {
    const auto* node = msgdesc::findSymbol(symbols_, std::string(name).c_str());
    if (node == nullptr) return std::nullopt;
    return static_cast<uint32_t>(node->v_Value);
  }

  // Uses the size of the resolved type, rounded down to whole bytes. A 12-bit type gives 1.
  std::optional<size_t> sizeOf(std::string_view type) const override {
    const top::TypeNode* node = resolved(types_->find(type));
    if (node == nullptr) return std::nullopt;
    return node->bits / 8;
  }

  // A path of field names joined by '.', e.g. "s_MsgHeader.v_Length".
  std::optional<FieldSpot> field(std::string_view type, std::string_view path) const override {
    // Walks the path one name at a time. The bit positions of the fields on the way are added up,
    // so a nested field's offset is counted from the start of the outer type.
    const top::TypeNode* node = resolved(types_->find(type));
    uint32_t bits = 0;
    while (node != nullptr && !path.empty()) {
      const size_t dot = path.find('.');
      const std::string_view name = path.substr(0, dot);
      const top::FieldNode* found = nullptr;
      for (const auto& field : node->fields)
        if (field.name == name) found = &field;
      if (found == nullptr) return std::nullopt;
      bits += found->bitPosition;
      node = resolved(found->type);
      path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
    }
    // Fails when a name is left over, when the walk hit an unresolvable type, or when the field
    // does not start or end on a byte boundary.
    if (node == nullptr || !path.empty() || node->bits % 8 != 0 || bits % 8 != 0)
      return std::nullopt;
    const size_t size = node->bits / 8;
    // Only 1, 2 and 4 bytes are accepted, so that Message can pack any field into a uint32_t.
    if (size != 1 && size != 2 && size != 4) return std::nullopt;
    return FieldSpot{bits / 8, size};
  }

 private:
  std::unique_ptr<top::TypeDescription> types_;
  msgdesc::Buckets symbols_ = {};
};

}  // namespace

// The error string is written even on success, where it comes back empty.
std::unique_ptr<MessageLayouts> loadDefinitionLayouts(const std::string& directory,
                                                      std::string* error) {
  auto layouts = std::make_unique<DefinitionLayouts>();
  std::string problem = layouts->load(directory);
  if (error != nullptr) *error = problem;
  if (!problem.empty()) return nullptr;
  return layouts;
}

}  // namespace zor::sim
