/*
 * Computes the device map from the rules, the present devices and the previous numbers in three
 * passes: configured ports, then numbers kept by sysPath from the previous call, then the first
 * free numbers above base. A last pass builds map lines in device order and records each numbered
 * device's number, which the caller passes back as `previous` next time. learnText runs the same
 * naming without previous numbers and turns its result into config lines.
 */
#include "naming.h"

#include <algorithm>
#include <optional>
#include <set>

namespace zor::devmap {

namespace {

// The first matching phone rule wins, so a rule with a fixed interface only takes effect when it
// comes before a '*' rule for the same ids; non-USB devices never match.
const PhoneInterface* phoneRuleFor(const DevmapConfig& config, const DeviceDescription& device) {
  if (!device.isUsb()) return nullptr;
  for (const auto& phone : config.phones) {
    if (phone.vendorId == device.vendorId && phone.productId == device.productId &&
        (phone.interfaceNumber < 0 || phone.interfaceNumber == device.interfaceNumber)) {
      return &phone;
    }
  }
  return nullptr;
}

std::string deviceNamePrefix(const PhoneInterface* phone) {
  if (phone == nullptr) return "\\Device\\Serial";
  switch (phone->role) {
    case PortRole::kModem:
      return "\\Device\\VQ_COM";
    case PortRole::kTest:
      return "\\Device\\psdfvyr";
    case PortRole::kTracer:
      return "\\Device\\psdftrce";
  }
  // Reached only when role holds a value outside the enum.
  return "\\Device\\Serial";
}

std::optional<int> configuredNumber(const DevmapConfig& config, const std::string& portPath) {
  for (const auto& port : config.ports) {
    if (port.portPath == portPath) return port.number;
  }
  return std::nullopt;
}

std::string what(const DeviceDescription& device) {
  std::string text = device.devicePath;
  if (device.isUsb()) text += " (USB " + device.usbIds() + ")";
  return text;
}

}  // namespace

Naming nameDevices(const DevmapConfig& config, const std::vector<DeviceDescription>& devices,
                   const std::map<std::string, int>& previous) {
  std::set<int> reserved;
  // Configured numbers are reserved even while their port is empty, so the later passes never hand
  // them out.
  for (const auto& port : config.ports) reserved.insert(port.number);
  std::set<int> taken;
  std::vector<int> numberOf(devices.size(), 0);

  // Configured ports first, then the numbers devices already had, so that
  // neither can be taken away by a device that came later.
  std::vector<size_t> unconfigured;
  for (size_t i = 0; i < devices.size(); ++i) {
    auto number = configuredNumber(config, devices[i].portPath);
    // A second device at the same configured port finds the number taken and falls through to the
    // later passes.
    if (number && taken.insert(*number).second) {
      numberOf[i] = *number;
    } else {
      unconfigured.push_back(i);
    }
  }
  std::vector<size_t> fresh;
  for (size_t i : unconfigured) {
    auto before = previous.find(devices[i].sysPath);
    // A previous number that a port rule now reserves is given up, and the device is numbered
    // afresh.
    if (before != previous.end() && !reserved.contains(before->second) &&
        taken.insert(before->second).second) {
      numberOf[i] = before->second;
    } else {
      fresh.push_back(i);
    }
  }

  Naming naming;
  // The candidate only rises: with base 2 and COM3 reserved, the first fresh device gets COM4 and
  // the next COM5.
  int candidate = config.base + 1;
  for (size_t i : fresh) {
    while (candidate <= kMaxComNumber &&
           (reserved.contains(candidate) || taken.contains(candidate)))
      ++candidate;
    const DeviceDescription& device = devices[i];
    // A device numbered in the previous call is not announced again.
    const bool announce = !previous.contains(device.sysPath);
    if (candidate > kMaxComNumber) {
      if (announce) naming.warnings.push_back(what(device) + ": no COM number left, left out");
      continue;
    }
    numberOf[i] = candidate;
    taken.insert(candidate);
    if (announce) {
      const bool clash = configuredNumber(config, device.portPath).has_value();
      naming.warnings.push_back(
          what(device) + (clash ? " shares its configured port with another device" : "") +
          " is COM" + std::to_string(candidate) + " for now; to keep a number for its port, " +
          "put in the config: " + portRuleLine(device.portPath, candidate));
    }
  }

  for (size_t i = 0; i < devices.size(); ++i) {
    // Zero marks a device left out for lack of a number; it gets neither a map line nor an entry
    // in numbers.
    if (numberOf[i] == 0) continue;
    const DeviceDescription& device = devices[i];
    const std::string number = std::to_string(numberOf[i]);
    naming.devices.push_back({deviceNamePrefix(phoneRuleFor(config, device)) + number,
                              "COM" + number, device.devicePath, device.portPath, device.usbIds()});
    naming.numbers[device.sysPath] = numberOf[i];
  }
  return naming;
}

std::string learnText(const DevmapConfig& config, const std::vector<DeviceDescription>& devices) {
  // With no previous numbers, the suggested port rules reflect this one call, configured ports
  // first.
  const Naming naming = nameDevices(config, devices);
  std::string text;
  for (const auto& device : devices) {
    auto number = naming.numbers.find(device.sysPath);
    if (number == naming.numbers.end()) continue;
    text += "# " + what(device) + '\n';
    if (device.isUsb() && phoneRuleFor(config, device) == nullptr) {
      text += "# if this is a phone's port: phone " + device.vendorId + ':' + device.productId +
              ' ' + device.interfaceText() + " modem\n";
    }
    text += portRuleLine(device.portPath, number->second) + '\n';
  }
  return text;
}

}  // namespace zor::devmap
