/*
 * Drives one session of the Linkswitch registry driver. open takes the named instance mutex, loads
 * and binds the library, then initializes a session and opens it. applyMode turns a link mode into
 * a USB configuration and marks one of two vendor entries as selected, with a scenario. close
 * clears the selection and then closes and uninitializes the session. release gives back the mutex
 * and the library on each failure path and at close, and fail keeps the driver's error text for
 * lastError.
 */
#include "registry_driver.h"

#include <filesystem>

#include "zor/framework/usbpipe.h"

namespace zor::usbpipe {

namespace {

// The top bit of an entry's vendor data marks it as selected; the scenario goes in the lower seven
// bits.
constexpr uint8_t kSelectedBit = 0x80;

// Linkswitch.so lies beside usbpipe.so. The plain name finds it through the
// run path ($ORIGIN), except when a sanitizer's interceptor is dlopen's
// caller; then the folder of this library is asked directly.
bool loadLinkswitch(platform::DynamicLibrary& library) {
  if (library.load(kLinkswitchLibrary)) return true;
  // The address of a function in this library is used to find the file that contains it.
  const std::string self =
      platform::moduleFileContaining(reinterpret_cast<const void*>(&modeSetting));
  if (self.empty()) return false;
  return library.load((std::filesystem::path(self).parent_path() / kLinkswitchLibrary).string());
}

}  // namespace

// Modes 0 to 4, 6 and 7 select the test entry under configuration 3, with the mode as scenario;
// for example, mode 6 gives {3, 0, 6}. Mode 5 selects the tracer entry under configuration 2, and
// any other mode, such as kDestroyingMode 8, gives configuration 1 with no entry selected.
ModeSetting modeSetting(uint8_t mode) {
  switch (mode) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
      return {3, 0, mode};
    case 5:
      return {2, 1, 0};
    default:  // also while the link is being destroyed
      return {1, 0, 0};
  }
}

bool RegistryDriver::bind() {
  // Bound in this order; the last two are optional.
  open__ = library_.function<RegDrvOpenFn>("RegDrvOpen");
  initialize_ = library_.function<RegDrvInitializeFn>("RegDrvInitialize");
  getUsbConfig_ = library_.function<RegDrvGetUsbConfigFn>("RegDrvGetUsbConfig");
  setUsbConfig_ = library_.function<RegDrvSetUsbConfigFn>("RegDrvSetUsbConfig");
  getErrorMsg_ = library_.function<RegDrvGetErrorMsgFn>("RegDrvGetErrorMsg");
  unInitialize_ = library_.function<RegDrvUnInitializeFn>("RegDrvUnInitialize");
  close_ = library_.function<RegDrvCloseFn>("RegDrvClose");
  getVendorData_ = library_.function<RegDrvGetVendorDataFn>("RegDrvGetVendorData");
  setVendorData_ = library_.function<RegDrvSetVendorDataFn>("RegDrvSetVendorData");
  setVendorScenario_ = library_.function<RegDrvSetVendorScenarioFn>("RegDrvSetVendorScenario");
  getVendorScenario_ = library_.function<RegDrvGetVendorScenarioFn>("RegDrvGetVendorScenario");
  getDriverVersion_ = library_.function<RegDrvGetDriverVersionFn>("RegDrvGetDriverVersion");
  getDllVersion_ = library_.function<RegDrvGetDllVersionFn>("RegDrvGetDllVersion");
  // The two version entry points are not part of the check.
  return open__ && initialize_ && getUsbConfig_ && setUsbConfig_ && getErrorMsg_ && unInitialize_ &&
         close_ && getVendorData_ && setVendorData_ && setVendorScenario_ && getVendorScenario_;
}

uint32_t RegistryDriver::fail() {
  // getErrorMsg_ can be null if bind failed part way; then, as with a null text, lastError_
  // becomes empty.
  const char* text = getErrorMsg_ != nullptr ? getErrorMsg_(session_) : nullptr;
  lastError_ = text != nullptr ? text : "";
  return kUsbPipeRegistryDriverFailed;
}

uint32_t RegistryDriver::open(uint32_t windowThreadId) {
  close();
  // Opening the driver is serialised across links and processes; the first
  // opener anywhere tells the driver so.
  if (!instanceMutex_.open(kInstanceMutexName)) {
    lastError_ = instanceMutex_.lastError();
    return kUsbPipeRegistryDriverFailed;
  }
  // Read before locking, and passed to the driver's open as 1 or 0.
  const bool firstInstance = instanceMutex_.created();
  instanceMutex_.lock(platform::Deadline::never());

  if (!loadLinkswitch(library_)) {
    lastError_ = std::string("Cannot load ") + kLinkswitchLibrary;
    release();
    return kUsbPipeRegistryDriverFailed;
  }
  if (!bind()) {
    lastError_ = "Missing Entry Point in Dll";
    release();
    return kUsbPipeRegistryDriverFailed;
  }
  session_ = initialize_();
  // On failure the session is uninitialized first; then its error text is kept and the mutex and
  // library are released.
  if (open__(session_, windowThreadId, firstInstance ? 1 : 0) != 0) {
    unInitialize_(session_);
    fail();
    release();
    return kUsbPipeRegistryDriverFailed;
  }
  open_ = true;
  instanceMutex_.unlock();  // the handle stays until close()
  return 0;
}

void RegistryDriver::release() {
  instanceMutex_.unlock();
  instanceMutex_.close();
  library_.unload();
  open_ = false;
}

bool RegistryDriver::clearSelected() {
  uint8_t flags = 0;
  // Clears only the selection bit of the entry selected last and keeps its other bits.
  if (getVendorData_(session_, vendorEntries_[selected_], &flags) != 0) return false;
  return setVendorData_(session_, vendorEntries_[selected_], flags & ~kSelectedBit) == 0;
}

uint32_t RegistryDriver::applyMode(uint8_t mode) {
  if (!open_) {
    lastError_ = "Driver not open";
    return kUsbPipeRegistryDriverFailed;
  }
  const ModeSetting setting = modeSetting(mode);
  if (setUsbConfig_(session_, setting.configuration) != 0) return fail();
  // Each mode first clears the previous selection, even when it selects nothing new.
  if (!clearSelected()) return fail();
  // Configuration 1 leaves no entry selected, and selected_ keeps its old value.
  if (setting.configuration == 1) return 0;

  selected_ = setting.entry;
  const uint8_t entry = vendorEntries_[selected_];
  uint8_t flags = 0;
  if (getVendorData_(session_, entry, &flags) != 0) return fail();
  if (setVendorData_(session_, entry, flags | kSelectedBit) != 0) return fail();
  // The flags are read back after setting the bit, and the scenario's low seven bits are added to
  // the read-back top bit; scenario 3 with the bit set gives 0x83.
  if (getVendorData_(session_, entry, &flags) != 0) return fail();
  const uint8_t withScenario = (flags & kSelectedBit) | (setting.scenario & ~kSelectedBit);
  if (setVendorData_(session_, entry, withScenario) != 0) return fail();
  return 0;
}

void RegistryDriver::close() {
  if (open_) {
    // A failure to clear only records the text; the session is closed all the same.
    if (!clearSelected()) fail();
    close_(session_);
    unInitialize_(session_);
  }
  // Runs even when the driver is not open, so a half-done open is undone as well.
  release();
}

}  // namespace zor::usbpipe
