#pragma once
// The registry driver context of one link: Linkswitch.so loaded and opened
// under the named mutex "VYR_InstanceMutex", and the mode table applied
// through it. Not locked: the link serialises its calls.
#include <cstdint>
#include <string>

#include "zor/framework/linkswitch.h"
#include "zor/platform/dynlib.h"
#include "zor/platform/sync.h"

namespace zor::usbpipe {

inline constexpr const char* kLinkswitchLibrary = "Linkswitch.so";
inline constexpr const char* kInstanceMutexName = "VYR_InstanceMutex";
inline constexpr uint8_t kDestroyingMode = 8;

// What a mode asks of the registry driver.
struct ModeSetting {
  uint32_t configuration;  // 1: no port entry is selected
  uint8_t entry;           // 0 the test port, 1 the tracer port
  uint8_t scenario;
};
ModeSetting modeSetting(uint8_t mode);

class RegistryDriver {
 public:
  ~RegistryDriver() { close(); }

  // 0, or kUsbPipeRegistryDriverFailed with lastError() set.
  uint32_t open(uint32_t windowThreadId);
  // Clears the selected entry and releases everything.
  void close();
  uint32_t applyMode(uint8_t mode);

  bool isOpen() const { return open_; }
  const std::string& lastError() const { return lastError_; }

 private:
  bool bind();
  uint32_t fail();  // keeps the driver's text
  bool clearSelected();
  void release();

  platform::DynamicLibrary library_;
  platform::NamedMutex instanceMutex_;
  uint32_t session_ = 0;
  bool open_ = false;
  uint8_t vendorEntries_[2] = {0, 1};
  uint8_t selected_ = 0;
  std::string lastError_;

  RegDrvOpenFn open__ = nullptr;
  RegDrvInitializeFn initialize_ = nullptr;
  RegDrvGetUsbConfigFn getUsbConfig_ = nullptr;
  RegDrvSetUsbConfigFn setUsbConfig_ = nullptr;
  RegDrvGetErrorMsgFn getErrorMsg_ = nullptr;
  RegDrvUnInitializeFn unInitialize_ = nullptr;
  RegDrvCloseFn close_ = nullptr;
  RegDrvGetVendorDataFn getVendorData_ = nullptr;
  RegDrvSetVendorDataFn setVendorData_ = nullptr;
  RegDrvSetVendorScenarioFn setVendorScenario_ = nullptr;
  RegDrvGetVendorScenarioFn getVendorScenario_ = nullptr;
  RegDrvGetDriverVersionFn getDriverVersion_ = nullptr;
  RegDrvGetDllVersionFn getDllVersion_ = nullptr;
};

}  // namespace zor::usbpipe
