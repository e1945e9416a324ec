#pragma once
// The names a shared object exports (its defined dynamic symbols), read from
// the file itself, so exports are listed and checked without loading modules.
#include <optional>
#include <string>
#include <vector>

namespace zor::framework {

// Sorted export names of the ELF64 file at `path`; nothing when the file is
// not a readable ELF64 shared object.
std::optional<std::vector<std::string>> exportedNames(const std::string& path);

}  // namespace zor::framework
