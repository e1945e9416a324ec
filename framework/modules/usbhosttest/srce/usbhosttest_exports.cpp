// usbhosttest.so: the exports over the USB tree, the device list, the tracer
// port notifications and the "USB_KEY" drive.
#include <cstdio>
#include <fstream>
#include <system_error>

#include "sysfs_attributes.h"
#include "tracer_notify.h"
#include "usb_key_drive.h"
#include "usb_tree.h"
#include "zor/framework/module_frame.h"
#include "zor/framework/usbhosttest.h"

ZOR_MODULE_FRAME("usbhosttest", 1, 0, (zor::framework::ModuleHooks{}))

namespace {

namespace fs = std::filesystem;
using zor::usbhost::UsbTree;

// Return codes of every export: kOk on success, kNotDone when nothing was found or done.
constexpr uint32_t kOk = 0;
constexpr uint32_t kNotDone = 1;

// The tree lives from one enumeration to the next; callers use it from one
// thread at a time.
UsbTree& tree() {
  // Built on first use and kept for the life of the module; each enumeration rebuilds its
  // contents.
  static UsbTree instance;
  return instance;
}

// Set by dvl0_16SetConfigDescFlag and passed to every later enumeration; false until set.
bool configDescriptorFlag = false;

zor::usbhost::TracerNotifier& notifier() {
  static zor::usbhost::TracerNotifier instance;
  return instance;
}

// Each use first checks what the call returns and skips tracing when it yields nothing.
zor::framework::BoundMethod<DllTraceLogTimeFn> traceTime("modloader", "DllTraceLogTime");
zor::framework::BoundMethod<DllTraceLogNameFn> traceName("modloader", "DllTraceLogName");
zor::framework::BoundMethod<DllTraceLogParamFn> traceParam("modloader", "DllTraceLogParam");

// Succeeds only if the file opens and the write and close both succeed; close flushes, so a value
// the kernel rejects shows up as a failure here.
bool writeAttribute(const fs::path& device, const char* name, const char* value) {
  std::ofstream out(device / name);
  if (!out) return false;
  out << value;
  out.close();
  return !out.fail();
}

}  // namespace

ZOR_MODULE_EXPORT uint32_t dvl0_00EnumerateHostControllers(uint32_t* connectedDevices,
                                                           t_UsbTreeItem** rows, uint32_t* count) {
  // Every call rebuilds the tree, so a rows pointer from an earlier call no longer points at live
  // rows.
  tree().enumerate(zor::usbhost::sysfsRoot(), configDescriptorFlag);
  if (connectedDevices != nullptr) *connectedDevices = tree().connectedDevices();
  if (rows != nullptr) *rows = tree().rows().data();
  if (count != nullptr) *count = static_cast<uint32_t>(tree().rows().size());
  return kOk;
}

ZOR_MODULE_EXPORT uint32_t dvl0_14GetTotalHubs(uint32_t* hubs) {
  // Counts only hubs found below root hubs in the last enumeration; it is 0 before any
  // enumeration.
  if (hubs != nullptr) *hubs = tree().hubs();
  return kOk;
}

ZOR_MODULE_EXPORT uint32_t dvl0_15GetConnectionStatuses(const char* const** texts) {
  // The array has kConnectionStatusCount entries, indexed by the status in each port record.
  if (texts != nullptr) *texts = zor::usbhost::kConnectionStatusTexts;
  return kOk;
}

ZOR_MODULE_EXPORT uint32_t dvl0_16SetConfigDescFlag(int32_t flag) {
  configDescriptorFlag = flag != 0;
  return kOk;
}

ZOR_MODULE_EXPORT uint32_t dvl0_17SearchDevice(bool refresh, uint16_t vendorId, uint16_t productId,
                                               uint32_t* row) {
  static const char* const kName = "dvl0_17SearchDevice";
  // Traces time with 0 on entry and 1 on exit, around the search.
  if (auto time = traceTime()) time(0, kName);
  if (auto name = traceName()) name(kName);
  if (auto param = traceParam()) {
    // Four parameters, each given as type text, size and address; for row, the pointer variable
    // itself is traced.
    param(4, "bool", int32_t{sizeof refresh}, &refresh, "u16", int32_t{sizeof vendorId}, &vendorId,
          "u16", int32_t{sizeof productId}, &productId, "u32*", int32_t{sizeof row}, &row);
  }
  // Enumerates only when no rows exist yet or a refresh is asked for, so a cached tree can be
  // stale.
  if (tree().rows().empty() || refresh) {
    tree().enumerate(zor::usbhost::sysfsRoot(), configDescriptorFlag);
  }
  const int64_t found = tree().find(vendorId, productId);
  // *row is left untouched when nothing matches.
  if (found >= 0 && row != nullptr) *row = static_cast<uint32_t>(found);
  if (auto time = traceTime()) time(1, kName);
  return found >= 0 ? kOk : kNotDone;
}

// Ejecting is the logical disconnect of a USB device ("remove"), or else
// withdrawing its authorisation. Controllers and root hubs are never
// ejected: that would take a whole bus away.
ZOR_MODULE_EXPORT uint32_t dvl0_18StopDevice(uint32_t row) {
  auto& rows = tree().rows();
  // The row index refers to the last enumeration's rows.
  if (row >= rows.size()) return kNotDone;
  const fs::path device = tree().devicePath(rows[row].v_DeviceInstance);
  const t_UsbHubInformation* hub = rows[row].s_Node.p_HubInformation;
  // Refused cases: rows with no instance (the computer row, empty ports), root hubs, and folders
  // without a readable devnum attribute.
  if (device.empty() || (hub != nullptr && hub->v_IsRootHub) ||
      !zor::usbhost::readAttribute(device, "devnum")) {
    return kNotDone;
  }
  // Tries a logical removal first and only falls back to withdrawing authorisation when that write
  // fails.
  if (writeAttribute(device, "remove", "1")) return kOk;
  return writeAttribute(device, "authorized", "0") ? kOk : kNotDone;
}

// Every device of every bus, with its description: its product or name
// attribute, else its sysfs name.
ZOR_MODULE_EXPORT uint32_t dvl0_19EnumDevices(void) {
  std::error_code error;
  // Lists every bus under sysfs, not only USB.
  fs::directory_iterator buses(zor::usbhost::sysfsRoot() / "bus", error);
  if (error) return kNotDone;
  // An error while moving to the next bus ends the listing; a bus whose devices folder cannot be
  // read is passed over.
  for (fs::directory_iterator end; buses != end; buses.increment(error)) {
    if (error) break;
    std::error_code deviceError;
    for (fs::directory_iterator it(buses->path() / "devices", deviceError), done;
         !deviceError && it != done; it.increment(deviceError)) {
      auto description = zor::usbhost::readAttribute(it->path(), "product");
      if (!description || description->empty()) {
        description = zor::usbhost::readAttribute(it->path(), "name");
      }
      if (!description || description->empty()) description = it->path().filename().string();
      // One line per device goes to stdout, flushed once after all buses.
      std::printf("Result:[%s]\n", description->c_str());
    }
  }
  std::fflush(stdout);
  return kOk;
}

// The leading parameter is not used by any of these exports.
ZOR_MODULE_EXPORT uint32_t dvl3_00StartUSBNotify(uint32_t, UsbNotifyCallback callback) {
  notifier().start(callback);
  return kOk;
}

ZOR_MODULE_EXPORT uint32_t dvl3_01StopUSBNotify(uint32_t) {
  notifier().stop();
  return kOk;
}

ZOR_MODULE_EXPORT uint32_t dvl3_02TrasnfetToMS(uint32_t, const char* pcPath,
                                               const char* drivePath) {
  return zor::usbhost::transferFile(zor::usbhost::CopyDirection::kToDrive, pcPath, drivePath);
}

ZOR_MODULE_EXPORT uint32_t dvl3_03TrasnfetToPC(uint32_t, const char* drivePath,
                                               const char* pcPath) {
  // transferFile takes the PC path before the drive path in both directions, so the arguments are
  // swapped here compared with the export's own order.
  return zor::usbhost::transferFile(zor::usbhost::CopyDirection::kToPc, pcPath, drivePath);
}

ZOR_MODULE_EXPORT uint32_t dvl3_04SuspendUSB(uint32_t) {
  // Suspend and resume do nothing and report success.
  return kOk;
}

ZOR_MODULE_EXPORT uint32_t dvl3_05ResumeUSB(uint32_t) {
  return kOk;
}
