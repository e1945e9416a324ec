#pragma once
// The field path language: components separated by '.', each a name of
// letters, digits and '_', optionally followed by one index in brackets,
// a decimal number ("[3]", "[-1]") or the name of an index variable
// ("[vl_SlotIndex]"). Pure text work; no allocation.
#include <cstdint>
#include <string_view>

namespace zor::msgdesc {

struct PathComponent {
  enum class Index { kNone, kNumber, kVariable };
  std::string_view name;
  Index index = Index::kNone;
  int64_t number = 0;         // kNumber
  std::string_view variable;  // kVariable
  std::string_view rest;      // the path after the first '.', "" for the last
};

// Splits off the first component of `path`. False when the component is
// malformed: an empty name, a character outside the name alphabet, an empty
// or unreadable bracket, or text other than '.' after the bracket.
bool splitPathComponent(std::string_view path, PathComponent& component);

}  // namespace zor::msgdesc
