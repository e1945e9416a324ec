// zor-devmap: keeps the serial device map of a station up to date from the
// system's device events, with stable COM numbers per physical USB port.
//
//   zor-devmap [--config FILE] [--devices DIR]   write the map, then follow changes
//   zor-devmap --once                            write the map and exit
//   zor-devmap --print                           print the map it would write
//   zor-devmap --learn                           print config lines for the devices now
//
// Exit codes: 0 done, 1 the map cannot be written or udev cannot be used,
// 2 usage or a refused config.
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "naming.h"
#include "recorded_source.h"
#include "udev_source.h"
#include "zor/platform/device_map.h"

namespace {

constexpr const char* kDefaultConfig = "/etc/zor/devmap.conf";
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

volatile std::sig_atomic_t stopRequested = 0;

using zor::devmap::DeviceSource;
using zor::devmap::DevmapConfig;

void warn(const std::string& text) {
  std::cerr << "zor-devmap: " << text << std::endl;
}

// The rules, or nothing after saying why not. Only the default file may be
// missing: a station without one gets plain numbers and no phone names.
std::optional<DevmapConfig> loadConfig(const std::string& path, bool givenByUser) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (givenByUser) {
      warn("cannot read " + path);
      return std::nullopt;
    }
    warn("no " + path + ": no phone is named, every device numbered from COM3");
    return DevmapConfig{};
  }
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto parsed = zor::devmap::parseDevmapConfig(text);
  if (auto* error = std::get_if<zor::devmap::ConfigError>(&parsed)) {
    warn(path + " " + error->message + "; nothing written");
    return std::nullopt;
  }
  return std::get<DevmapConfig>(parsed);
}

std::vector<zor::devmap::DeviceDescription> presentDevices(DeviceSource& source) {
  std::vector<zor::devmap::DeviceDescription> devices;
  for (const auto& properties : source.enumerate()) {
    if (auto device = zor::devmap::describeDevice(properties)) devices.push_back(*device);
  }
  return devices;
}

// Writes the map at start and after every change of the devices until a
// stop signal; a failed write is tried again at the next look.
int follow(const DevmapConfig& config, DeviceSource& source, const std::string& header, bool once) {
  std::map<std::string, int> numbers;
  std::optional<std::vector<zor::platform::SerialDevice>> written;
  while (stopRequested == 0) {
    auto naming = zor::devmap::nameDevices(config, presentDevices(source), numbers);
    for (const auto& warning : naming.warnings) warn(warning);
    numbers = naming.numbers;
    if (!written || *written != naming.devices) {
      if (int error = zor::platform::replaceDeviceMap(naming.devices, header); error != 0) {
        warn("cannot write " + zor::platform::deviceMapPath() + ": " + std::strerror(error));
        written.reset();
        if (once) return kExitFailed;
      } else {
        written = naming.devices;
        std::cerr << "zor-devmap: " << naming.devices.size() << " serial devices in "
                  << zor::platform::deviceMapPath() << std::endl;
      }
    }
    if (once) return kExitOk;
    // Short waits, so a stop signal is noticed soon.
    while (stopRequested == 0 && !source.waitForChange(written ? 500 : 2000) && written) {
    }
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Keeps the serial device map of a ZOR station up to date from udev."};
  std::string configPath = kDefaultConfig;
  std::string devicesDir;
  bool once = false, print = false, learn = false;
  auto* configOption =
      app.add_option("--config", configPath, "Naming rules (default /etc/zor/devmap.conf)");
  app.add_option("--devices", devicesDir,
                 "Recorded devices instead of udev: a folder with one file a device, its "
                 "properties as `udevadm info --query=property` prints them");
  auto* onceFlag = app.add_flag("--once", once, "Write the map once and exit");
  auto* printFlag = app.add_flag("--print", print, "Print the map it would write, write nothing");
  app.add_flag("--learn", learn, "Print config lines for the devices plugged in now")
      ->excludes(onceFlag, printFlag);
  printFlag->excludes(onceFlag);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? kExitOk : kExitUsage;
  }

  auto config = loadConfig(configPath, configOption->count() > 0);
  if (!config) return kExitUsage;

  std::unique_ptr<DeviceSource> source;
  if (!devicesDir.empty()) {
    source = std::make_unique<zor::devmap::RecordedSource>(devicesDir);
  } else {
    std::string error, warning;
    source = zor::devmap::openUdevSource(error, warning);
    if (!source) {
      warn(error);
      return kExitFailed;
    }
    if (!warning.empty() && !print && !learn && !once) warn(warning);
  }

  if (learn) {
    std::cout << zor::devmap::learnText(*config, presentDevices(*source));
    return kExitOk;
  }
  const std::string header = "Serial device map written by zor-devmap from " + configPath +
                             "\nChanges here are overwritten at the next device change.";
  if (print) {
    auto naming = zor::devmap::nameDevices(*config, presentDevices(*source));
    for (const auto& warning : naming.warnings) warn(warning);
    auto text = zor::platform::formatDeviceMap(naming.devices, header);
    if (!text) {
      warn("a device has a name the map cannot hold");
      return kExitFailed;
    }
    std::cout << *text;
    return kExitOk;
  }
  std::signal(SIGINT, [](int) { stopRequested = 1; });
  std::signal(SIGTERM, [](int) { stopRequested = 1; });
  return follow(*config, *source, header, once);
}
