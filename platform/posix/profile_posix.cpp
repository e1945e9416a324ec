#include "zor/platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zor::platform {
namespace {

// A settings file is a few kilobytes; anything this large is not one of ours
// and is refused rather than read into memory.
constexpr size_t kMaxProfileBytes = 16u * 1024u * 1024u;

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

char lowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

bool hasLineBreakOrNul(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Names that could not be found again after writing them are refused: a key
// with '=' would split differently, one starting like a comment or a section
// would not read as a key at all.
bool validSection(std::string_view section) {
  return !section.empty() && !hasLineBreakOrNul(section) &&
         section.find(']') == std::string_view::npos;
}

bool validKey(std::string_view key) {
  return !key.empty() && !hasLineBreakOrNul(key) && key.find('=') == std::string_view::npos &&
         key.front() != ';' && key.front() != '#' && key.front() != '[';
}

enum class LineKind { kOther, kSection, kKey };

struct ProfileLine {
  LineKind kind = LineKind::kOther;
  std::string_view name;    // section or key, trimmed
  size_t valueBegin = 0;    // key lines: offset of the value's first non-blank byte
  size_t contentEnd = 0;    // offset of the line terminator ("\r\n" or "\n") or end of text
  size_t lineEnd = 0;       // offset just past the terminator
  bool terminated = false;  // ends in '\n' (the last line of a file may not)
};

std::vector<ProfileLine> parseLines(std::string_view text) {
  std::vector<ProfileLine> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    ProfileLine line;
    size_t nl = text.find('\n', pos);
    line.terminated = nl != std::string_view::npos;
    line.lineEnd = nl == std::string_view::npos ? text.size() : nl + 1;
    line.contentEnd = nl == std::string_view::npos ? text.size() : nl;
    if (line.contentEnd > pos && text[line.contentEnd - 1] == '\r') --line.contentEnd;

    std::string_view content = text.substr(pos, line.contentEnd - pos);
    std::string_view body = trim(content);
    if (!body.empty() && body.front() == '[') {
      size_t close = body.find(']');
      line.kind = LineKind::kSection;
      line.name = trim(body.substr(1, close == std::string_view::npos ? close : close - 1));
    } else if (!body.empty() && body.front() != ';' && body.front() != '#') {
      size_t eq = content.find('=');
      if (eq != std::string_view::npos && !trim(content.substr(0, eq)).empty()) {
        line.kind = LineKind::kKey;
        line.name = trim(content.substr(0, eq));
        size_t v = pos + eq + 1;
        while (v < line.contentEnd && isBlank(text[v])) ++v;
        line.valueBegin = v;
      }
    }
    lines.push_back(line);
    pos = line.lineEnd;
  }
  return lines;
}

// Lines of the first section called `section`: [first, last) indices, where
// `first` is the section line itself. Nothing when there is no such section.
std::optional<std::pair<size_t, size_t>> findSection(const std::vector<ProfileLine>& lines,
                                                     std::string_view section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != LineKind::kSection || !equalsNoCase(lines[i].name, section)) continue;
    size_t end = i + 1;
    while (end < lines.size() && lines[end].kind != LineKind::kSection) ++end;
    return std::make_pair(i, end);
  }
  return std::nullopt;
}

std::optional<size_t> findKey(const std::vector<ProfileLine>& lines,
                              std::pair<size_t, size_t> range, std::string_view key) {
  for (size_t i = range.first + 1; i < range.second; ++i) {
    if (lines[i].kind == LineKind::kKey && equalsNoCase(lines[i].name, key)) return i;
  }
  return std::nullopt;
}

std::string decodeValue(std::string_view raw) {
  std::string_view v = trim(raw);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return std::string(v);
}

// Values that reading would change (surrounding blanks trimmed, a pair of
// quotes removed) are written inside quotes so that they read back as given.
std::string encodeValue(std::string_view value) {
  bool needsQuotes =
      !value.empty() && (isBlank(value.front()) || isBlank(value.back()) ||
                         (value.size() >= 2 && value.front() == '"' && value.back() == '"'));
  if (!needsQuotes) return std::string(value);
  std::string quoted;
  quoted.reserve(value.size() + 2);
  quoted += '"';
  quoted += value;
  quoted += '"';
  return quoted;
}

enum class LoadResult { kLoaded, kMissing, kFailed };

LoadResult loadFile(const std::string& file, std::string& text) {
  text.clear();
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? LoadResult::kMissing : LoadResult::kFailed;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > kMaxProfileBytes) {
    ::close(fd);
    return LoadResult::kFailed;
  }
  text.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  // The size may change under us; read what is there, bounded all the same.
  for (;;) {
    if (got == text.size()) {
      if (text.size() > kMaxProfileBytes) {
        ::close(fd);
        text.clear();
        return LoadResult::kFailed;
      }
      text.resize(text.size() + 4096);
    }
    ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      text.clear();
      return LoadResult::kFailed;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  return LoadResult::kLoaded;
}

std::optional<std::string> lookup(const std::string& file, std::string_view section,
                                  std::string_view key) {
  section = trim(section);
  key = trim(key);
  if (!validSection(section) || !validKey(key)) return std::nullopt;
  std::string text;
  if (loadFile(file, text) != LoadResult::kLoaded) return std::nullopt;
  auto lines = parseLines(text);
  auto range = findSection(lines, section);
  if (!range) return std::nullopt;
  auto at = findKey(lines, *range, key);
  if (!at) return std::nullopt;
  const ProfileLine& line = lines[*at];
  return decodeValue(
      std::string_view(text).substr(line.valueBegin, line.contentEnd - line.valueBegin));
}

std::string lineBreakOf(std::string_view text) {
  size_t nl = text.find('\n');
  if (nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r') return "\r\n";
  return "\n";
}

bool endsWithLineBreak(std::string_view text) {
  return !text.empty() && text.back() == '\n';
}

// The new text of the file with `key` set to `value` in `section`.
std::string withValue(const std::string& text, std::string_view section, std::string_view key,
                      std::string_view value) {
  const std::string eol = lineBreakOf(text);
  const std::string encoded = encodeValue(value);
  auto lines = parseLines(text);
  auto range = findSection(lines, section);

  if (!range) {
    std::string out = text;
    if (!out.empty() && !endsWithLineBreak(out)) out += eol;
    // One blank line between the last section and the new one, unless the file
    // already ends with one.
    if (!lines.empty()) {
      const ProfileLine& last = lines.back();
      size_t lastStart = lines.size() >= 2 ? lines[lines.size() - 2].lineEnd : 0;
      bool lastIsBlank =
          trim(std::string_view(text).substr(lastStart, last.contentEnd - lastStart)).empty();
      if (!lastIsBlank) out += eol;
    }
    out += '[';
    out += section;
    out += ']';
    out += eol;
    out += key;
    out += '=';
    out += encoded;
    out += eol;
    return out;
  }

  if (auto at = findKey(lines, *range, key)) {
    const ProfileLine& line = lines[*at];
    std::string out = text.substr(0, line.valueBegin);
    out += encoded;
    out.append(text, line.contentEnd, std::string::npos);
    return out;
  }

  // A new key goes after the section's last key line, so blank lines and
  // comments that lead into the next section stay where they are.
  size_t after = range->first;
  for (size_t i = range->first + 1; i < range->second; ++i) {
    if (lines[i].kind == LineKind::kKey) after = i;
  }
  const ProfileLine& anchor = lines[after];
  std::string out = text.substr(0, anchor.lineEnd);
  if (!anchor.terminated) out += eol;
  out += key;
  out += '=';
  out += encoded;
  out += eol;
  out.append(text, anchor.lineEnd, std::string::npos);
  return out;
}

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Writes `text` to a new file beside `target` and renames it over `target`,
// so a reader sees either the old or the new file, never a part of one.
bool replaceFile(const std::string& target, std::string_view text) {
  std::filesystem::path path(target);
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  std::string tmp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;

  mode_t mode = 0644;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;

  bool ok = writeAll(fd, text) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

// Settings files are often symbolic links on a station (a shared
// configuration); the rename then replaces the file the link points to.
std::string resolveTarget(const std::string& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(file.c_str(), nullptr)) {
      std::string resolved(real);
      std::free(real);
      return resolved;
    }
  }
  return file;
}

std::mutex& writerLockFor(const std::string& target) {
  static std::mutex tableLock;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::error_code ec;
  std::string key = std::filesystem::absolute(target, ec).lexically_normal().string();
  if (ec) key = target;
  std::lock_guard guard(tableLock);
  auto& slot = locks[key];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

}  // namespace

std::string profileReadString(const std::string& file, std::string_view section,
                              std::string_view key, std::string_view defaultValue) {
  auto value = lookup(file, section, key);
  return value ? *value : std::string(defaultValue);
}

int profileReadInt(const std::string& file, std::string_view section, std::string_view key,
                   int defaultValue) {
  auto value = lookup(file, section, key);
  if (!value) return defaultValue;
  std::string_view v = *value;
  bool negative = false;
  if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  // Saturate instead of overflowing: a number too large for an int reads as
  // the nearest int.
  int64_t magnitude = 0;
  for (char c : v) {
    if (c < '0' || c > '9') break;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > static_cast<int64_t>(INT_MAX) + 1)
      magnitude = static_cast<int64_t>(INT_MAX) + 1;
  }
  int64_t result = negative ? -magnitude : magnitude;
  if (result > INT_MAX) result = INT_MAX;
  return static_cast<int>(result);
}

bool profileWriteString(const std::string& file, std::string_view section, std::string_view key,
                        std::string_view value) {
  section = trim(section);
  key = trim(key);
  if (!validSection(section) || !validKey(key) || hasLineBreakOrNul(value)) return false;

  const std::string target = resolveTarget(file);
  std::lock_guard guard(writerLockFor(target));
  std::string text;
  if (loadFile(target, text) == LoadResult::kFailed) return false;
  return replaceFile(target, withValue(text, section, key, value));
}

bool profileWriteInt(const std::string& file, std::string_view section, std::string_view key,
                     int value) {
  return profileWriteString(file, section, key, std::to_string(value));
}

}  // namespace zor::platform
