/*
 * Layers attribute reads: readNumber parses what readAttribute returns, and readAttribute trims
 * what readBinaryAttribute read. A missing file, a read error, an empty text or a bad number all
 * come back as std::nullopt. sysfsRoot lets $ZOR_SYSFS stand in for /sys.
 */
#include "sysfs_attributes.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "zor/platform/system.h"

namespace zor::usbhost {

namespace fs = std::filesystem;

fs::path sysfsRoot() {
  auto root = platform::environmentValue("ZOR_SYSFS");
  return root && !root->empty() ? fs::path(*root) : fs::path("/sys");
}

std::optional<std::string> readBinaryAttribute(const fs::path& device, const char* name) {
  // Attributes are small; a file that claims more is not an attribute.
  constexpr std::streamsize kLargestAttribute = 64 * 1024;
  std::ifstream in(device / name, std::ios::binary);
  if (!in) return std::nullopt;
  // At most kLargestAttribute bytes are read in one call; the buffer is then cut to the count
  // actually read.
  std::string bytes(static_cast<size_t>(kLargestAttribute), '\0');
  in.read(bytes.data(), kLargestAttribute);
  // A short read sets eof and fail but not bad, so only bad counts as failure.
  if (in.bad()) return std::nullopt;
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

std::optional<std::string> readAttribute(const fs::path& device, const char* name) {
  auto text = readBinaryAttribute(device, name);
  if (!text) return std::nullopt;
  while (!text->empty() && (text->back() == '\n' || text->back() == ' ' || text->back() == '\r' ||
                            text->back() == '\t')) {
    text->pop_back();
  }
  return text;
}

std::optional<uint32_t> readNumber(const fs::path& device, const char* name, int base) {
  auto text = readAttribute(device, name);
  if (!text || text->empty()) return std::nullopt;
  size_t start = text->find_first_not_of(' ');
  if (start == std::string::npos) return std::nullopt;
  const char* begin = text->c_str() + start;
  char* end = nullptr;
  errno = 0;
  unsigned long value = std::strtoul(begin, &end, base);
  // The whole rest must parse: in base 10 "42" gives 42, while "42abc" and "4294967296" give no
  // value.
  if (errno != 0 || end == begin || *end != '\0' || value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(value);
}

}  // namespace zor::usbhost
