#pragma once
// Serial devices recorded as files: one file a device in a folder, holding
// its properties as `udevadm info --query=property` prints them. Files whose
// names begin with '.' are passed over (writers' temporaries). Devices are
// listed in file-name order. A simulated station plugs a device by writing
// its file (writeRecordedDevice) and unplugs it by removing the file.
#include <filesystem>
#include <string>

#include "device_source.h"

namespace zor::devmap {

class RecordedSource : public DeviceSource {
 public:
  explicit RecordedSource(std::filesystem::path folder);

  std::vector<DeviceProperties> enumerate() override;
  // Looks at the folder a few times a second.
  bool waitForChange(int timeoutMs) override;

 private:
  std::filesystem::path folder_;
  std::vector<DeviceProperties> last_;
};

// Writes (atomically) or removes the file of device `name` in `folder`.
// 0 or an errno value.
int writeRecordedDevice(const std::filesystem::path& folder, const std::string& name,
                        const DeviceProperties& properties);
int removeRecordedDevice(const std::filesystem::path& folder, const std::string& name);

}  // namespace zor::devmap
