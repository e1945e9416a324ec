#pragma once
// Where zor-devmap learns of serial devices: the system's device manager
// (udev) on a station, or a folder of recorded device properties for tests
// and simulated stations. Everything after this seam is the same code.
#include <string>
#include <vector>

#include "device_description.h"

namespace zor::devmap {

class DeviceSource {
 public:
  virtual ~DeviceSource() = default;

  // The serial devices present now, in the source's order. A device that
  // vanishes while it is being read is left out.
  virtual std::vector<DeviceProperties> enumerate() = 0;

  // Waits until the devices may have changed, at most `timeoutMs`; true when
  // something happened. Callers wait in short slices so they notice a stop.
  virtual bool waitForChange(int timeoutMs) = 0;
};

}  // namespace zor::devmap
