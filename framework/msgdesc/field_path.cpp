/*
 * Splits one component off a field path at a time: the run of name characters, an optional bracket
 * holding either a decimal number or an index-variable name, and the text after the following dot,
 * which the caller passes back in for the next component. The name, variable and rest fields are
 * views into the caller's text, so the path must outlive the component.
 */
#include "field_path.h"

namespace zor::msgdesc {

namespace {

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A decimal index beyond this is out of every array's range anyway; the cap
// keeps the arithmetic from overflowing.
constexpr int64_t kIndexCap = int64_t{1} << 40;

// Accepts an optional leading '-' followed only by digits. Once the value reaches kIndexCap it
// stops growing, but every remaining character is still checked as a digit, so a very long number
// parses to a value of at least the cap instead of overflowing.
bool parseNumber(std::string_view text, int64_t& number) {
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    if (value < kIndexCap) value = value * 10 + (c - '0');
  }
  number = negative ? -value : value;
  return true;
}

}  // namespace

bool splitPathComponent(std::string_view path, PathComponent& component) {
  component = PathComponent{};
  size_t end = 0;
  while (end < path.size() && isNameChar(path[end])) ++end;
  if (end == 0) return false;
  component.name = path.substr(0, end);
  if (end < path.size() && path[end] == '[') {
    const size_t close = path.find(']', end + 1);
    if (close == std::string_view::npos) return false;
    const std::string_view inside = path.substr(end + 1, close - end - 1);
    if (inside.empty()) return false;
    // A leading '-' or digit selects the number form, so "[-x]" fails here instead of being read
    // as a variable name.
    if (inside.front() == '-' || (inside.front() >= '0' && inside.front() <= '9')) {
      if (!parseNumber(inside, component.number)) return false;
      component.index = PathComponent::Index::kNumber;
    } else {
      for (char c : inside) {
        if (!isNameChar(c)) return false;
      }
      component.index = PathComponent::Index::kVariable;
      component.variable = inside;
    }
    end = close + 1;
  }
  // After the component, the path must either end here or continue with a '.'.
  if (end == path.size()) return true;
  if (path[end] != '.') return false;
  component.rest = path.substr(end + 1);
  // "a." names nothing after the dot.
  return !component.rest.empty();
}

}  // namespace zor::msgdesc
