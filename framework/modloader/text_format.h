#pragma once
// printf-style formatting into std::string for the loader's fixed message
// formats, and the wildcard matching of file patterns.
#include <string>
#include <string_view>

namespace zor::modloader {

std::string textf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// '*' matches any run of characters, '?' any one character; everything else
// matches itself, case-sensitively as Linux file names are.
bool wildcardMatch(std::string_view pattern, std::string_view name);

// True when some entry of `directory` (file or folder) matches `pattern`.
bool directoryHasMatch(const std::string& directory, std::string_view pattern);

}  // namespace zor::modloader
