#pragma once
// Texts shared by the loader's error trace and function trace files: the
// date text, the session banner, and the append-one-entry file write.
#include <string>

namespace zor::modloader {

// Local time as the 24-character date text "Sat Dec 12 15:23:10 2026"
// followed by a line feed, independent of the process locale.
std::string dateText();

// The banner that opens a trace session; `text` (may be null) adds a line.
std::string sessionBanner(const char* text);

inline constexpr const char* kStarLine =
    "/****************************************************************/";

// Opens `path` for appending, writes `text` and closes it again, so another
// process or a crash never loses more than the entry being written. A file
// that cannot be opened loses the entry silently.
void appendToFile(const std::string& path, const std::string& text);

}  // namespace zor::modloader
