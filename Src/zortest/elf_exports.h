#pragma once
// The names a shared object exports (its defined dynamic symbols), read from
// the file itself: zortest lists and checks exports without loading modules.
#include <optional>
#include <string>
#include <vector>

namespace zor::zortest {

// Sorted export names of the ELF64 file at `path`; nothing when the file is
// not a readable ELF64 shared object.
std::optional<std::vector<std::string>> exportedNames(const std::string& path);

}  // namespace zor::zortest
