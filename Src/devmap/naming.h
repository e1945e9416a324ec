#pragma once
// The naming rules: which device name and COM number each present serial
// device gets in the serial device map. A pure function of the rules, the
// devices and the numbers given out before, so it is tested without udev.
//
// - A device at a configured port path gets that port's number.
// - A device that is not, keeps the number it had while it stays plugged
//   (`previous`, by sysPath); a new one gets the first free number above the
//   base, where numbers of configured ports are never free (COM5 stays the
//   socket of COM5 even while that socket is empty), and a warning.
// - A device whose USB ids match a phone rule is named after its role
//   ("\Device\VQ_COM<n>", "\Device\psdfvyr<n>", "\Device\psdftrce<n>"); any
//   other is "\Device\Serial<n>", n being its COM number.
// - Two present devices at one configured port (which only a badly learnt
//   path gives): the first keeps the number, the next is numbered as
//   unconfigured, with a warning.
#include <map>
#include <string>
#include <vector>

#include "device_description.h"
#include "devmap_config.h"
#include "zor/platform/device_map.h"

namespace zor::devmap {

struct Naming {
  std::vector<platform::SerialDevice> devices;  // map lines, in the devices' order
  std::map<std::string, int> numbers;           // sysPath -> COM number, for the next call
  std::vector<std::string> warnings;            // only about devices not in `previous`
};

Naming nameDevices(const DevmapConfig& config, const std::vector<DeviceDescription>& devices,
                   const std::map<std::string, int>& previous = {});

// Config lines for the devices present now, as `--learn` prints them: per
// device a comment saying what it is, a phone rule to copy when it may be a
// phone that no rule names yet, and its port rule with the number it has now.
std::string learnText(const DevmapConfig& config, const std::vector<DeviceDescription>& devices);

}  // namespace zor::devmap
