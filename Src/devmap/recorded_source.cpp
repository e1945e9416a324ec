/*
 * Replays devices from a folder in place of udev: each non-hidden file holds one device's
 * properties, read in sorted file-name order. waitForChange polls the folder until its parsed
 * contents differ from the last enumeration or the time runs out. Tests add and remove devices
 * with the write and remove helpers.
 */
#include "recorded_source.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "zor/platform/atomic_file.h"
#include "zor/platform/deadline.h"

namespace zor::devmap {

RecordedSource::RecordedSource(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::vector<DeviceProperties> RecordedSource::enumerate() {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().filename().string().starts_with('.')) continue;
    files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  std::vector<DeviceProperties> devices;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) continue;  // unplugged since the listing
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    devices.push_back(parseProperties(text));
  }
  // waitForChange compares against last_, so every enumerate call, including the caller's own,
  // resets the baseline.
  last_ = devices;
  return devices;
}

bool RecordedSource::waitForChange(int timeoutMs) {
  const auto before = last_;
  const auto deadline = platform::Deadline::afterMs(timeoutMs);
  for (;;) {
    if (enumerate() != before) return true;
    if (deadline.expired()) return false;
    // Sleeps at least 1 ms and at most 50 ms between looks, and no longer than the deadline
    // leaves.
    std::this_thread::sleep_for(std::chrono::milliseconds(
        std::min<int64_t>(50, std::max<int64_t>(1, deadline.remainingPollMs()))));
  }
}

int writeRecordedDevice(const std::filesystem::path& folder, const std::string& name,
                        const DeviceProperties& properties) {
  return platform::replaceFileAtomically((folder / name).string(), formatProperties(properties));
}

int removeRecordedDevice(const std::filesystem::path& folder, const std::string& name) {
  std::error_code ec;
  std::filesystem::remove(folder / name, ec);
  // Zero when removed; a file already gone also gives zero, since filesystem::remove reports no
  // error for it.
  return ec.value();
}

}  // namespace zor::devmap
