/*
 * Keeps the USB personality in a key-value text file. A read falls back to the struct's defaults
 * for each missing key or a missing file. A write builds a fresh file and renames it into place,
 * so a reader sees the old content or the new, never a mix.
 */
#include "usb_personality.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "zor/platform/device_map.h"
#include "zor/platform/system.h"

namespace zor::linkswitch {

namespace fs = std::filesystem;

std::string personalityPath() {
  auto path = platform::environmentValue("ZOR_LINKSWITCH");
  if (path && !path->empty()) return *path;
  // Without ZOR_LINKSWITCH, the file is named "linkswitch" and sits in the device map's folder.
  return (fs::path(platform::deviceMapPath()).parent_path() / "linkswitch").string();
}

UsbPersonality readPersonality() {
  UsbPersonality personality;
  std::ifstream in(personalityPath());
  std::string key;
  std::string value;
  // Unknown keys are skipped. strtoul with base 0 reads both "0x80" and "128", and text that is
  // not a number gives 0. A later duplicate key overrides an earlier one.
  while (in >> key >> value) {
    unsigned long number = std::strtoul(value.c_str(), nullptr, 0);
    if (key == "configuration") personality.configuration = static_cast<uint32_t>(number);
    if (key == "vendor0") personality.vendorData[0] = static_cast<uint8_t>(number);
    if (key == "vendor1") personality.vendorData[1] = static_cast<uint8_t>(number);
    if (key == "scenario") personality.scenario = static_cast<uint8_t>(number);
  }
  return personality;
}

int writePersonality(const UsbPersonality& personality) {
  const fs::path path = personalityPath();
  // The process id in the temporary name keeps two processes that write at once from sharing one
  // temporary file.
  const fs::path fresh = path.string() + ".new" + std::to_string(platform::processId());
  {
    std::ofstream out(fresh, std::ios::trunc);
    if (!out) return errno != 0 ? errno : EIO;
    char line[128];
    std::snprintf(line, sizeof line,
                  "configuration %u\nvendor0 0x%02x\nvendor1 0x%02x\nscenario %u\n",
                  personality.configuration, personality.vendorData[0], personality.vendorData[1],
                  personality.scenario);
    out << line;
    out.close();
    if (out.fail()) return EIO;
  }
  std::error_code error;
  fs::rename(fresh, path, error);
  if (error) {
    fs::remove(fresh, error);
    return EIO;
  }
  return 0;
}

PresentedPort presentedPort(const UsbPersonality& personality) {
  switch (personality.configuration) {
    case 3:
      return PresentedPort::kTestPort;
    case 2:
      return PresentedPort::kTracerPort;
    default:
      return PresentedPort::kNone;
  }
}

}  // namespace zor::linkswitch
