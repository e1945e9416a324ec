// dv04: the ini helpers of the test configuration (module lists, menus,
// time-outs). Files are read afresh at every call through the platform's
// profile reader; every text written into a caller's buffer is cut to the
// buffer's documented size.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cvirte.h"
#include "zor/framework/module_frame.h"
#include "zor/framework/testcore.h"
#include "zor/platform/profile.h"

namespace {

using zor::framework::TestModuleRecord;

// Fixed size of the caller's buffer in dv04_10ReadStringINIFile, terminator included.
constexpr int kStringBufferBytes = 255;
// Module keys are numbered from 0: Module_0, Module_1 and so on.
constexpr const char* kModuleKeyPrefix = "Module_";

// Set by dv04_23InitDefaultTimeOut and read by dv04_24GetTimeOut. It is 0 until the first init.
std::atomic<int32_t> defaultTimeOut{0};

// Copies at most capacity - 1 bytes and always adds the terminator. With capacity 4, "hello"
// becomes "hel". A capacity of 0 writes nothing.
void copyCut(char* target, size_t capacity, const std::string& text) {
  if (capacity == 0) return;
  const size_t length = std::min(text.size(), capacity - 1);
  std::memcpy(target, text.data(), length);
  target[length] = '\0';
}

// A null text counts as empty, so callers may pass null defaults.
std::string text(const char* value) {
  return value != nullptr ? value : "";
}

// For example, 2 gives "Module_2".
std::string moduleKey(int n) {
  return kModuleKeyPrefix + std::to_string(n);
}

}  // namespace

ZOR_MODULE_EXPORT int32_t dv04_08WriteStringINIFile(const char* file, const char* section,
                                                    const char* key, const char* value) {
  // A null value is written as an empty string.
  if (file == nullptr || section == nullptr || key == nullptr) return 1;
  return zor::platform::profileWriteString(file, section, key, text(value)) ? 0 : 1;
}

ZOR_MODULE_EXPORT int32_t dv04_09WriteIntegerINIFile(const char* file, const char* section,
                                                     const char* key, int32_t value) {
  // The integer is turned into decimal text, then stored through the string writer, so both
  // writers share its checks and result.
  char formatted[kCviFmtTargetBytes];
  Fmt(formatted, "%s<%d", value);
  return dv04_08WriteStringINIFile(file, section, key, formatted);
}

// `buffer` holds 255 bytes.
ZOR_MODULE_EXPORT int32_t dv04_10ReadStringINIFile(const char* file, const char* section,
                                                   const char* key, const char* defaultValue,
                                                   char* buffer) {
  if (file == nullptr || section == nullptr || key == nullptr || buffer == nullptr) return 1;
  // The file's text, or the default when the key is absent, is cut to 254 characters.
  copyCut(buffer, kStringBufferBytes,
          zor::platform::profileReadString(file, section, key, text(defaultValue)));
  return 0;
}

ZOR_MODULE_EXPORT int32_t dv04_11ReadIntegerINIFile(const char* file, const char* section,
                                                    const char* key, int32_t defaultValue,
                                                    int32_t* value) {
  // A missing key gives defaultValue.
  if (file == nullptr || section == nullptr || key == nullptr || value == nullptr) return 1;
  *value = zor::platform::profileReadInt(file, section, key, defaultValue);
  return 0;
}

ZOR_MODULE_EXPORT int32_t dv04_14StrnReadINIFile(const char* file, const char* section,
                                                 const char* key, const char* defaultValue,
                                                 int32_t sizeBytes, char* buffer, int32_t* length) {
  // A size of zero or less is refused before the file is read.
  if (file == nullptr || section == nullptr || key == nullptr || buffer == nullptr ||
      sizeBytes <= 0)
    return 1;
  copyCut(buffer, static_cast<size_t>(sizeBytes),
          zor::platform::profileReadString(file, section, key, text(defaultValue)));
  // The length is measured after the cut. With sizeBytes 4 and the value "hello", the buffer holds
  // "hel" and length is 3.
  if (length != nullptr) *length = static_cast<int32_t>(std::strlen(buffer));
  return 0;
}

// `name` holds kCviPathBytes: a base name in, the ini file's full path out
// (left as it was when the path would not fit).
ZOR_MODULE_EXPORT int32_t dv04_12GetFileNameINIFile(int32_t /*panel*/, int32_t /*ignored*/,
                                                    char* name, uint8_t iniFolder) {
  if (name == nullptr) return 1;
  char directory[kCviPathBytes];
  if (GetDir(directory) != 0) return 1;
  // For example, directory /opt/t, name "cfg" and iniFolder 1 give /opt/t/Datas/IniFile/cfg.ini.
  std::string path = std::string(directory) + "/Datas/";
  if (iniFolder != 0) path += "IniFile/";
  path += std::string(name, strnlen(name, kCviPathBytes)) + ".ini";
  // Refused while name is still intact, so the later copy never has to cut.
  if (path.size() + 1 > static_cast<size_t>(kCviPathBytes)) return 1;
  copyCut(name, kCviPathBytes, path);
  return 0;
}

ZOR_MODULE_EXPORT int32_t dv04_19CountNumberSectionInIniFile(const char* file, const char* section,
                                                             int32_t* count) {
  if (file == nullptr || section == nullptr || count == nullptr) return 1;
  // Counting stops at the first missing or empty key. With Module_0, Module_1 and Module_3
  // present, the count is 2.
  int32_t n = 0;
  while (!zor::platform::profileReadString(file, section, moduleKey(n), "").empty()) ++n;
  *count = n;
  return 0;
}

ZOR_MODULE_EXPORT int32_t dv04_16GetSectionName(const char* file, const char* section,
                                                TestModuleRecord* records, int32_t count) {
  if (file == nullptr || section == nullptr || records == nullptr) return 1;
  // Stops at the first empty key, so later records keep their old contents. A count of 0 or less
  // reads nothing.
  for (int32_t n = 0; n < count; ++n) {
    const std::string key = moduleKey(n);
    const std::string value = zor::platform::profileReadString(file, section, key, "");
    if (value.empty()) break;
    // Each record keeps both the key and the section name it points to.
    copyCut(records[n].key, sizeof records[n].key, key);
    copyCut(records[n].section, sizeof records[n].section, value);
  }
  return 0;
}

// The caller's second argument is the library name of a section without one.
ZOR_MODULE_EXPORT int32_t dv04_17GetDllName(const char* file, const char* defaultLibrary,
                                            TestModuleRecord* records, int32_t count) {
  if (file == nullptr || records == nullptr) return 1;
  for (int32_t n = 0; n < count; ++n) {
    // Uses the section names that dv04_16GetSectionName wrote, so that call must run first.
    const std::string section(records[n].section, strnlen(records[n].section, 50));
    const std::string value =
        zor::platform::profileReadString(file, section, "Dll_Name", text(defaultLibrary));
    // An empty result, meaning the key is missing and the default is empty or null, ends the loop.
    if (value.empty()) break;
    copyCut(records[n].library, sizeof records[n].library, value);
  }
  return 0;
}

ZOR_MODULE_EXPORT int32_t dv04_18GetOrderMenu(const char* file, const char* /*section*/,
                                              TestModuleRecord* records, int32_t count) {
  if (file == nullptr || records == nullptr) return 1;
  for (int32_t n = 0; n < count; ++n) {
    const std::string section(records[n].section, strnlen(records[n].section, 50));
    const std::string value = zor::platform::profileReadString(file, section, "Menu_Order", "");
    if (value.empty()) break;
    // The text is read as a number and kept in one byte. "300" becomes 44, and text that is not a
    // number becomes 0.
    records[n].menuOrder = static_cast<uint8_t>(std::atoi(value.c_str()));
  }
  return 0;
}

ZOR_MODULE_EXPORT int32_t dv04_23InitDefaultTimeOut(const char* file, const char* section,
                                                    const char* key, int32_t defaultValue,
                                                    int32_t* value) {
  int32_t read = defaultValue;
  // A null file, section or key returns 1 and leaves the kept time-out as it was.
  if (dv04_11ReadIntegerINIFile(file, section, key, defaultValue, &read) != 0) return 1;
  // Every later dv04_24GetTimeOut call builds its fallback from this value.
  defaultTimeOut.store(read);
  if (value != nullptr) *value = read;
  return 0;
}

// Data transfers take longer than commands: "DATA_TO" defaults to the kept
// time-out times 20; a value the file sets is taken as it stands.
ZOR_MODULE_EXPORT int32_t dv04_24GetTimeOut(const char* file, const char* section, const char* key,
                                            int32_t* value) {
  if (value == nullptr || key == nullptr) return 1;
  // With a kept time-out of 3000, a missing DATA_TO gives 60000, while any other missing key gives
  // 3000.
  int32_t fallback = defaultTimeOut.load();
  if (std::strcmp(key, "DATA_TO") == 0) fallback *= 20;
  return dv04_11ReadIntegerINIFile(file, section, key, fallback, value);
}
