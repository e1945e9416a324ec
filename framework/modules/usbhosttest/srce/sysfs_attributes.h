#pragma once
// Reading sysfs attributes that may be missing, unreadable or gone by the
// time they are read: every failure is "no value", never an error.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zor::usbhost {

// The sysfs root: $ZOR_SYSFS when set and not empty, else "/sys".
std::filesystem::path sysfsRoot();

// The attribute's text without its trailing line break and blanks.
std::optional<std::string> readAttribute(const std::filesystem::path& device, const char* name);
// The attribute's bytes as they are (binary attributes such as "descriptors").
std::optional<std::string> readBinaryAttribute(const std::filesystem::path& device,
                                               const char* name);
// The attribute read as a number in `base` (the whole text must be one).
std::optional<uint32_t> readNumber(const std::filesystem::path& device, const char* name, int base);

}  // namespace zor::usbhost
