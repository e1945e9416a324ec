/*
 * Turns udev's KEY=VALUE property text into a sorted map and back, and reduces a map to the
 * DeviceDescription the naming rules read. describeDevice rejects maps without DEVNAME. It falls
 * back from ID_PATH to DEVPATH to DEVNAME, so every description has a port path. USB ids and the
 * interface are normalised here so they compare directly with the config's values.
 */
#include "device_description.h"

#include <cctype>
#include <cstdio>

namespace zor::devmap {

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

// A missing key reads as an empty string, which every caller treats as absent.
std::string valueOf(const DeviceProperties& properties, const char* key) {
  auto it = properties.find(key);
  return it == properties.end() ? std::string() : it->second;
}

// USB ids as udev gives them ("0403"), in the one form the config and the map
// compare: four lower-case hex digits, or empty when not such an id.
std::string usbId(std::string text) {
  // Anything but exactly four hex digits becomes empty, which makes isUsb() false: "04B3" gives
  // "04b3", while "403" or "0x403" give "".
  if (text.size() != 4) return {};
  for (char& c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

int interfaceNumber(const std::string& text) {
  // One or two hex digits as udev prints them: "02" gives 2 and "1f" gives 31; empty, longer or
  // non-hex text gives -1, read as unknown.
  if (text.empty() || text.size() > 2) return -1;
  int number = 0;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return -1;
    number = number * 16 + (std::isdigit(static_cast<unsigned char>(c))
                                ? c - '0'
                                : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
  }
  return number;
}

}  // namespace

DeviceProperties parseProperties(std::string_view text) {
  DeviceProperties properties;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    // The last line may have no newline, so the rest of the text is taken whole.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    size_t equals = line.find('=');
    // Only the first '=' splits the line, so "A==b" stores "=b" under A; a line starting with '='
    // has no key and is skipped.
    if (equals == std::string_view::npos || equals == 0) continue;
    properties[std::string(trimmed(line.substr(0, equals)))] =
        std::string(trimmed(line.substr(equals + 1)));
  }
  return properties;
}

std::string formatProperties(const DeviceProperties& properties) {
  std::string text;
  for (const auto& [key, value] : properties) text += key + '=' + value + '\n';
  return text;
}

std::string DeviceDescription::usbIds() const {
  if (!isUsb()) return {};
  std::string ids = vendorId + ':' + productId;
  if (interfaceNumber >= 0) ids += ':' + interfaceText();
  return ids;
}

std::string DeviceDescription::interfaceText() const {
  if (interfaceNumber < 0) return "*";
  char number[16];
  // %02x pads to udev's two digits, so interface 2 prints "02" and matches interfaceText's own
  // form.
  std::snprintf(number, sizeof number, "%02x", interfaceNumber);
  return number;
}

std::optional<DeviceDescription> describeDevice(const DeviceProperties& properties) {
  DeviceDescription device;
  device.devicePath = valueOf(properties, "DEVNAME");
  if (device.devicePath.empty()) return std::nullopt;
  device.sysPath = valueOf(properties, "DEVPATH");
  if (device.sysPath.empty()) device.sysPath = device.devicePath;
  device.portPath = valueOf(properties, "ID_PATH");
  if (device.portPath.empty()) device.portPath = device.sysPath;
  device.vendorId = usbId(valueOf(properties, "ID_VENDOR_ID"));
  device.productId = usbId(valueOf(properties, "ID_MODEL_ID"));
  device.interfaceNumber = interfaceNumber(valueOf(properties, "ID_USB_INTERFACE_NUM"));
  return device;
}

}  // namespace zor::devmap
