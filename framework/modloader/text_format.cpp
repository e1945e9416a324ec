/*
 * Formats printf-style text into std::string with a measuring pass and a writing pass. Matches
 * names against '*' and '?' patterns by remembering only the last star, which swallows one more
 * character on each mismatch; directoryHasMatch applies that match to each entry name of a
 * directory.
 */
#include "text_format.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace zor::modloader {

std::string textf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list sizing;
  va_copy(sizing, args);
  // The measuring pass uses a copy, because a va_list can be read only once; a length of 0 or an
  // encoding error leaves the result empty.
  const int length = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<size_t>(length));
    // size()+1 makes room for the terminating NUL that std::string keeps past its last character.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
  }
  va_end(args);
  return text;
}

bool wildcardMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0;
  size_t n = 0;
  // Position after the last '*' seen and the name position it was tried at:
  // on a mismatch the star swallows one more character and matching resumes.
  size_t starPattern = std::string_view::npos;
  size_t starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starPattern = ++p;
      starName = n;
    } else if (starPattern != std::string_view::npos) {
      p = starPattern;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool directoryHasMatch(const std::string& directory, std::string_view pattern) {
  std::error_code ec;
  std::filesystem::directory_iterator it(directory, ec);
  if (ec) return false;
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (wildcardMatch(pattern, it->path().filename().string())) return true;
  }
  return false;
}

}  // namespace zor::modloader
