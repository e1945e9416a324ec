// Message layouts read from the station's own definition files (symbol.def
// for the values, symbol.top for the structures), with the same readers the
// framework uses: the phone and the PC cannot disagree about a message.
#include <fstream>
#include <iterator>
#include <map>

#include "definition_layouts.h"
#include "definition_table.h"
#include "field_path.h"
#include "symbol_def_reader.h"
#include "type_description.h"

namespace zor::sim {
namespace {

const top::TypeNode* resolved(const top::TypeNode* type) {
  while (type != nullptr && type->category == top::Category::kTypedef) type = type->target;
  return type;
}

class DefinitionLayouts : public MessageLayouts {
 public:
  DefinitionLayouts(std::map<std::string, uint32_t, std::less<>> symbols,
                    std::unique_ptr<top::TypeDescription> types)
      : symbols_(std::move(symbols)), types_(std::move(types)) {}

  std::optional<uint32_t> symbol(std::string_view name) const override {
    auto found = symbols_.find(name);
    if (found == symbols_.end()) return std::nullopt;
    return found->second;
  }

  std::optional<size_t> sizeOf(std::string_view type) const override {
    const top::TypeNode* node = types_->find(type);
    if (node == nullptr) return std::nullopt;
    return (node->bits + 7) / 8;
  }

  // Byte fields of 1, 2 or 4 bytes only: what the phone reads and writes.
  std::optional<FieldSpot> field(std::string_view type, std::string_view path) const override {
    // A header read on its own answers to the paths it has inside every
    // message ("s_MsgHeader.v_OperationType").
    constexpr std::string_view kHeaderPrefix = "s_MsgHeader.";
    if (type == "t_MsgHeader" && path.starts_with(kHeaderPrefix))
      path.remove_prefix(kHeaderPrefix.size());
    const top::TypeNode* current = types_->find(type);
    uint64_t bitOffset = 0;
    while (!path.empty()) {
      current = resolved(current);
      while (current != nullptr && current->category == top::Category::kArray)
        current = resolved(current->target);
      if (current == nullptr || (current->category != top::Category::kStructure &&
                                 current->category != top::Category::kUnion))
        return std::nullopt;
      msgdesc::PathComponent component;
      if (!msgdesc::splitPathComponent(path, component) ||
          component.index == msgdesc::PathComponent::Index::kVariable)
        return std::nullopt;
      const top::FieldNode* found = nullptr;
      for (const top::FieldNode& field : current->fields) {
        if (field.name == component.name) {
          found = &field;
          break;
        }
      }
      if (found == nullptr) return std::nullopt;
      bitOffset += found->bitPosition;
      current = resolved(found->type);
      if (component.index == msgdesc::PathComponent::Index::kNumber) {
        if (current == nullptr || current->category != top::Category::kArray ||
            component.number < 0 || component.number >= current->elementCount)
          return std::nullopt;
        const top::TypeNode* element = resolved(current->target);
        if (element == nullptr) return std::nullopt;
        bitOffset += static_cast<uint64_t>(component.number) * element->bits;
        current = element;
      }
      path = component.rest;
    }
    current = resolved(current);
    if (current == nullptr || bitOffset % 8 != 0) return std::nullopt;
    const size_t bytes = current->bits / 8;
    if (current->bits % 8 != 0 || (bytes != 1 && bytes != 2 && bytes != 4)) return std::nullopt;
    return FieldSpot{static_cast<size_t>(bitOffset / 8), bytes};
  }

 private:
  std::map<std::string, uint32_t, std::less<>> symbols_;
  std::unique_ptr<top::TypeDescription> types_;
};

}  // namespace

std::unique_ptr<MessageLayouts> definitionLayouts(const std::string& directory,
                                                  std::string& error) {
  const std::string defPath = directory + "/symbol.def";
  const std::string topPath = directory + "/symbol.top";
  msgdesc::Buckets buckets{};
  if (msgdesc::readSymbolFile(defPath.c_str(), buckets) != 0) {
    msgdesc::clearSymbols(buckets);
    error = "cannot read " + defPath;
    return nullptr;
  }
  std::map<std::string, uint32_t, std::less<>> symbols;
  for (const t_vadedov_DefElmt* bucket : buckets) {
    for (const t_vadedov_DefElmt* node = bucket; node != nullptr; node = node->p_Next)
      symbols.emplace(node->p_Name, static_cast<uint32_t>(node->v_Value));  // first one wins
  }
  msgdesc::clearSymbols(buckets);

  std::ifstream in(topPath, std::ios::binary);
  if (!in) {
    error = "cannot read " + topPath;
    return nullptr;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  top::ParseResult parsed = top::parseTypeDescription(text, topPath);
  if (!parsed.description) {
    error = parsed.error;
    return nullptr;
  }
  return std::make_unique<DefinitionLayouts>(std::move(symbols), std::move(parsed.description));
}

}  // namespace zor::sim

#include "zor/platform/system.h"

namespace zor::sim {

std::string stationDefinitionsDirectory() {
  return platform::programDirectory() + "/config/interdep";
}

}  // namespace zor::sim
