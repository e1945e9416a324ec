/*
 * Reads the devmap rules text line by line into a DevmapConfig and stops at the first refused
 * line, with an error that names it. Each line is cut at '#', split into whitespace-separated
 * words, and handed to readRule by its first word. After each port rule the parser checks that
 * neither its COM number nor its path repeats an earlier port line, remembering where each was
 * first given.
 */
#include "devmap_config.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>
#include <utility>

namespace zor::devmap {

namespace {

std::vector<std::string_view> wordsOf(std::string_view line) {
  // Everything from '#' on is dropped, so a '#' can never be part of a path or an id.
  if (size_t comment = line.find('#'); comment != std::string_view::npos) {
    line = line.substr(0, comment);
  }
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// from_chars must consume the whole text and the value must lie in [low, high]: "12x" fails on the
// leftover x, and "300" fails the range when high is 255.
std::optional<int> numberIn(std::string_view text, int base, int low, int high) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> hexId(std::string_view text) {
  // Exactly four digits that parse as hex; "04B3" becomes "04b3", the same lower-case form usbId
  // gives the device, so the two compare equal.
  if (text.size() != 4 || !numberIn(text, 16, 0, 0xFFFF)) return std::nullopt;
  std::string id(text);
  for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return id;
}

// "COM5", "com5" or "5".
std::optional<int> comNumber(std::string_view text) {
  // The prefix is cut only when something follows it, so a bare "COM" fails as a number; mixed
  // case such as "Com5" is refused.
  if (text.size() > 3 && (text.substr(0, 3) == "COM" || text.substr(0, 3) == "com")) {
    text.remove_prefix(3);
  }
  return numberIn(text, 10, 1, kMaxComNumber);
}

constexpr std::array<std::pair<std::string_view, PortRole>, 3> kRoles{{
    {"modem", PortRole::kModem},
    {"test", PortRole::kTest},
    {"tracer", PortRole::kTracer},
}};

// Reads one rule into `config`; an error text when the line is refused.
std::optional<std::string> readRule(const std::vector<std::string_view>& words,
                                    DevmapConfig& config) {
  const std::string_view rule = words[0];
  if (rule == "base") {
    if (words.size() != 2) return "base takes one number";
    // The highest base is 254, leaving COM255 as the first free number above it.
    auto base = numberIn(words[1], 10, 0, kMaxComNumber - 1);
    if (!base) return "base must be a number from 0 to " + std::to_string(kMaxComNumber - 1);
    config.base = *base;
    return std::nullopt;
  }
  if (rule == "phone") {
    if (words.size() != 4) return "phone takes VENDOR:PRODUCT INTERFACE ROLE";
    const std::string_view ids = words[1];
    const size_t colon = ids.find(':');
    PhoneInterface phone;
    auto vendor = hexId(ids.substr(0, colon));
    // Without a colon the product is refused; with one, both halves must be four hex digits, so
    // "0403:6001" passes and "403:6001" does not.
    auto product = colon == std::string_view::npos ? std::nullopt : hexId(ids.substr(colon + 1));
    if (!vendor || !product) return "USB ids must read VVVV:PPPP in hex, not " + std::string(ids);
    phone.vendorId = *vendor;
    phone.productId = *product;
    // "*" leaves interfaceNumber at -1, which phone matching takes as any interface.
    if (words[2] != "*") {
      auto number = numberIn(words[2], 16, 0, 0xFF);
      if (!number) return "interface must be a hex number or *, not " + std::string(words[2]);
      phone.interfaceNumber = *number;
    }
    const auto role = std::find_if(kRoles.begin(), kRoles.end(),
                                   [&](const auto& entry) { return entry.first == words[3]; });
    if (role == kRoles.end()) return "role must be modem, test or tracer";
    phone.role = role->second;
    config.phones.push_back(std::move(phone));
    return std::nullopt;
  }
  if (rule == "port") {
    if (words.size() != 3) return "port takes PATH COMn";
    auto number = comNumber(words[2]);
    if (!number) return "port number must be COM1 to COM" + std::to_string(kMaxComNumber);
    // The path is kept verbatim and must equal the device's portPath character for character to
    // apply.
    config.ports.push_back({std::string(words[1]), *number});
    return std::nullopt;
  }
  return "unknown rule " + std::string(rule) + " (base, phone or port)";
}

}  // namespace

std::variant<DevmapConfig, ConfigError> parseDevmapConfig(std::string_view text) {
  DevmapConfig config;
  std::map<std::string, int> lineOfPath;
  std::map<int, int> lineOfNumber;
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    size_t end = text.find('\n');
    const auto words = wordsOf(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (words.empty()) continue;
    auto refuse = [&](const std::string& why) {
      return ConfigError{"line " + std::to_string(lineNumber) + ": " + why};
    };
    // The port is already appended when the duplicate checks run; a refusal returns only the
    // error, so the config built so far is discarded.
    if (auto error = readRule(words, config)) return refuse(*error);
    if (words[0] != "port") continue;
    const ConfiguredPort& port = config.ports.back();
    // Two sockets with one number would make "COM5" mean either.
    if (auto [at, fresh] = lineOfNumber.emplace(port.number, lineNumber); !fresh) {
      return refuse("COM" + std::to_string(port.number) + " is already given on line " +
                    std::to_string(at->second));
    }
    if (auto [at, fresh] = lineOfPath.emplace(port.portPath, lineNumber); !fresh) {
      return refuse(port.portPath + " is already given on line " + std::to_string(at->second));
    }
  }
  return config;
}

// The exact form parseDevmapConfig accepts as a port rule, so suggested lines can be pasted into
// the config as printed.
std::string portRuleLine(const std::string& portPath, int number) {
  return "port " + portPath + " COM" + std::to_string(number);
}

}  // namespace zor::devmap
