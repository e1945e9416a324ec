/*
 * Reads register descriptions and single strings from ini files through the platform profile
 * reader. findRegister walks the numbered sections <prefix>0, <prefix>1, ... until one has no
 * REGISTER_NAME, and, for a bit field, walks the BIT_NAME_<k> keys of the matching section the
 * same way. readIniString copies one value into a caller's buffer. Nothing is cached, so each
 * lookup rereads the file key by key.
 */
#include "register_ini.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "zor/platform/profile.h"

namespace zor::msgdesc {

namespace {

// Sections and bit names are numbered from 0; a description this long is
// not one.
constexpr int kMaxEntries = 10000;

// A missing key reads as the empty string, which the scans below take as the end of a list.
std::string read(const char* file, const std::string& section, const std::string& key) {
  return zor::platform::profileReadString(file, section, key, "");
}

// Parses base 16, where strtoul accepts an optional 0x prefix; empty or non-hex text gives 0.
uint32_t hex(const std::string& text) {
  return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

}  // namespace

int32_t readIniString(const char* file, const char* section, const char* key,
                      const char* defaultValue, int32_t bufferBytes, char* buffer) {
  if (buffer == nullptr || bufferBytes <= 0) return 0;
  std::string value = defaultValue != nullptr ? defaultValue : "";
  if (file != nullptr && section != nullptr && key != nullptr) {
    value = zor::platform::profileReadString(file, section, key, value);
  }
  // bufferBytes is at least 1 here, so room leaves a byte for the terminator. Example: with
  // bufferBytes 4, "AB" returns 2, while "ABC" and "ABCD" both hold "ABC" and return 0.
  const size_t room = static_cast<size_t>(bufferBytes) - 1;
  const size_t copied = std::min(value.size(), room);
  std::memcpy(buffer, value.data(), copied);
  buffer[copied] = '\0';
  // A value that fills the whole buffer may have been cut: the caller must
  // not take it for the whole value.
  return value.size() >= room ? 0 : static_cast<int32_t>(copied);
}

bool findRegister(const char* file, const char* prefix, const char* registerName,
                  const char* bitName, RegisterInfo& info) {
  for (int n = 0; n < kMaxEntries; ++n) {
    // The first section without REGISTER_NAME ends the search, so a register described after a gap
    // in the numbering is not found.
    const std::string section = std::string(prefix) + std::to_string(n);
    const std::string name = read(file, section, "REGISTER_NAME");
    if (name.empty()) return false;
    if (name != registerName) continue;
    info.address = hex(read(file, section, "REGISTER_ADR"));
    info.slaveAddress = hex(read(file, section, "SLAVE_ADDR"));
    // Only the first section with a matching name is used: if the bit is not listed there, the
    // result is false and later sections with the same name are not tried.
    if (bitName == nullptr) return true;
    for (int k = 0; k < kMaxEntries; ++k) {
      const std::string bit = read(file, section, "BIT_NAME_" + std::to_string(k));
      if (bit.empty()) return false;
      if (bit != bitName) continue;
      const std::string number = read(file, section, "BIT_NUM_" + std::to_string(k));
      info.firstBit = static_cast<uint32_t>(std::strtoul(number.c_str(), nullptr, 10));
      // "4-7" gives firstBit 4 (strtoul stops at the dash), lastBit 7 and bitCount 4; "5" gives
      // one bit; "7-4" gives bitCount 0.
      const size_t dash = number.rfind('-');
      const uint32_t lastBit =
          dash == std::string::npos
              ? info.firstBit
              : static_cast<uint32_t>(std::strtoul(number.c_str() + dash + 1, nullptr, 10));
      info.bitCount = lastBit >= info.firstBit ? lastBit - info.firstBit + 1 : 0;
      return true;
    }
    return false;
  }
  return false;
}

}  // namespace zor::msgdesc
