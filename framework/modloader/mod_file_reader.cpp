#include "mod_file_reader.h"

#include "zor/framework/modloader_api.h"

namespace zor::modloader {

namespace {

// Longest name that fits the library name field with its terminating zero.
constexpr size_t kLongestName = framework::kModLoaderLibraryNameBytes - 1;

struct RawLine {
  std::string text;  // after the leading spaces, up to the first form feed
  bool overflow = false;
};

// Reads one physical line, keeping at most one byte more than a name may
// hold so a line of any length costs bounded memory. False at end of file.
bool readRawLine(std::FILE* file, RawLine& line) {
  line.text.clear();
  line.overflow = false;
  bool leading = true;
  bool cut = false;
  int c = std::getc(file);
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = std::getc(file)) {
    if (leading && c == ' ') continue;
    leading = false;
    // A form feed ends the name; so does a zero byte, which no file name
    // can hold.
    if (c == '\f' || c == '\0') cut = true;
    if (cut) continue;
    if (line.text.size() <= kLongestName) {
      line.text.push_back(static_cast<char>(c));
    } else {
      line.overflow = true;
    }
  }
  if (!line.overflow && !line.text.empty() && line.text.back() == '\r' && !cut) {
    line.text.pop_back();
  }
  return true;
}

}  // namespace

std::vector<ModFileLine> readModFileLines(std::FILE* file) {
  std::vector<ModFileLine> lines;
  RawLine raw;
  for (int number = 1; readRawLine(file, raw); ++number) {
    const std::string& text = raw.text;
    if (text.empty() && !raw.overflow) continue;
    if (text.starts_with('#') || text.starts_with("//")) continue;
    ModFileLine line;
    line.lineNumber = number;
    line.tooLong = raw.overflow || text.size() > kLongestName;
    line.name = line.tooLong ? text.substr(0, kLongestName) : text;
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace zor::modloader
