// Handles and the link configuration: opening and closing a link through its
// driver, the per-thread current handle and the configuration exports.
#include <cstring>

#include "bindings.h"
#include "context.h"
#include "exports.h"
#include "extraction.h"
#include "reception.h"
#include "spy.h"

namespace zor::msglink {
namespace {

// Every traced return but the invalid-handle ones closes its trace entry.
uint32_t traced(const char* function, uint32_t result) {
  // Writes the function's exit trace, then passes the result through unchanged.
  traceExit(function);
  return result;
}

// Indexed by v_Mode 0..6; mode 7 uses SetFreeMode with its two parameters, handled separately.
constexpr const char* kModeExports[] = {
    "SetCustomerMode",    "SetVYRMode",    "SetVYRFlowCtrlMode", "SetVYRBaseBandMode",
    "SetVYRShortCutMode", "SetTracerMode", "SetLTTMode",         "SetFreeMode"};

// A new handle with a copy of the default configuration and its own driver
// context block, made the calling thread's current handle.
uint32_t createHandle() {
  const std::string& driver = defaultDriverName();
  auto sizeOf = driverFunction<LinkGetPublicContextSizeFn>(driver.c_str(), "GetPublicContextSize");
  auto context = std::make_unique<Context>();
  // Sized by the driver's GetPublicContextSize export; a driver without it gets an empty block.
  context->linkContextBlock.assign(sizeOf != nullptr ? sizeOf() : 0, 0);
  // Setting it in the defaults before the copy makes this handle's config point at its own block,
  // which GetConfig and SetConfig then hand to the driver.
  defaultConfig().p_LinkContext =
      context->linkContextBlock.empty() ? nullptr : context->linkContextBlock.data();
  context->config = defaultConfig();
  context->tracker = FrameTracker(context->config.v_StartByte, context->config.v_BigEndian == 1);
  std::strncpy(context->driverName, driver.c_str(), kDriverNameBytes - 1);
  context->stamps.reserve(64);
  const int32_t index = installContext(std::move(context));
  // On a full table the new context is destroyed and the thread's cell is left as it was.
  if (index < 0) return linkCode(3, 7, HML_CAUSE_NO_RESOURCE);
  setThreadCell(index);
  return 0;
}

void releaseHandle(int32_t index) {
  // Removal comes first: removeContext takes the handle table lock exclusively, so no driver
  // receive thread is still working on the context freed here.
  std::unique_ptr<Context> context = removeContext(index);
  if (!context) return;
  stopExtractionOf(index);
  stopSpyWindow(*context);
  if (context->linkEventThread.joinable()) {
    // Called from the link event thread itself, the thread is detached, because joining it would
    // throw.
    if (context->linkEventThread.get_id() == std::this_thread::get_id())
      context->linkEventThread.detach();
    else
      context->linkEventThread.join();
  }
}

}  // namespace
}  // namespace zor::msglink

using namespace zor::msglink;

ZOR_MODULE_EXPORT uint32_t HML3_4TLSAllocate(void) {
  // Gives the thread a cell that names no handle yet.
  setThreadCell(-1);
  return 0;
}

ZOR_MODULE_EXPORT uint32_t HML3_5TLSFree(void) {
  releaseThreadCell();
  return 0;
}

ZOR_MODULE_EXPORT int32_t HML3_8GetCurrentHMLHandle(void) {
  return currentHandleIndex();
}

ZOR_MODULE_EXPORT uint32_t HML3_9SetHMLHandle(int32_t handle) {
  setThreadCell(handle);
  return 0;
}

ZOR_MODULE_EXPORT uint32_t HML3_10FreeHMLHandle(void) {
  return HML3_5TLSFree();
}

// Threads keep their current handle in one thread-local slot of the library.
ZOR_MODULE_EXPORT uint32_t HML4_2GetTlsSlot(void) {
  return 0;
}

ZOR_MODULE_EXPORT uint32_t HML3_0Open(void) {
  traceEntry("HML3_0Open");
  Context* context = currentContext();
  if (context == nullptr) return linkCode(3, 0, HML_CAUSE_INVALID_HANDLE);
  if (context->linkId.load() >= 0)
    return traced("HML3_0Open", linkCode(3, 0, HML_CAUSE_ALREADY_OPEN));
  // Held across the port check and the driver's Create, so two handles cannot both create a link
  // on the same port.
  std::lock_guard lifecycle(lifecycleLock());
  if (findSharingPort(*context) != nullptr)
    return traced("HML3_0Open", linkCode(3, 0, HML_CAUSE_PORT_TAKEN));

  const uint32_t linkType = context->config.v_LinkType;
  // Link types above 1 open without creating a driver link and report success.
  if (linkType > 1) return traced("HML3_0Open", 0);
  st_hml_LinkCallbacks callbacks{&hmlReceiveCallback, nullptr, nullptr, &hmlLinkEventCallback,
                                 linkType == 0 ? 1000u : 0u};
  auto create = driverFunction<LinkCreateFn>(*context, "Create");
  int32_t linkId = -1;
  const uint32_t result = create != nullptr
                              ? create(context->config.a_PortName, &linkId, &callbacks)
                              : HML_CAUSE_DRIVER;
  // A failed Create leaves the handle unopened (-1), so Open may be retried.
  context->linkId.store(result == 0 ? linkId : -1);
  // The driver's own code is kept in the result, OR-ed with this function's driver-error code.
  return traced("HML3_0Open", result == 0 ? 0 : (result | linkCode(3, 0, HML_CAUSE_DRIVER)));
}

ZOR_MODULE_EXPORT uint32_t HML3_1Close(void) {
  traceEntry("HML3_1Close");
  Context* context = currentContext();
  if (context == nullptr) return linkCode(3, 1, HML_CAUSE_INVALID_HANDLE);
  std::lock_guard lifecycle(lifecycleLock());
  uint32_t result = 0;
  const int32_t linkId = context->linkId.load();
  if (linkId >= 0) {
    if (Context* sharing = findSharingPort(*context)) {
      // The other handle keeps the link alive; it takes the link over so that
      // closing it destroys the link instead of leaving it open for good.
      int32_t none = -1;
      sharing->linkId.compare_exchange_strong(none, linkId);
    } else {
      auto destroy = driverFunction<LinkDestroyFn>(*context, "Destroy");
      if (destroy == nullptr || destroy(linkId) != 0) result = linkCode(3, 1, HML_CAUSE_DRIVER);
    }
    context->linkId.store(-1);
  }
  // The handle is freed whether or not the driver's Destroy succeeded.
  releaseHandle(currentHandleIndex());
  setThreadCell(-1);
  releaseThreadCell();
  return traced("HML3_1Close", result);
}

ZOR_MODULE_EXPORT st_hml_PublicContext* HML3_2GetConfig(void) {
  Context* context = currentContext();
  if (context == nullptr || context->linkId.load() < 0) return nullptr;
  auto getConfig = driverFunction<LinkGetConfigFn>(*context, "GetConfig");
  // The driver writes its current settings into this handle's link context block before the copy
  // below.
  if (getConfig == nullptr || getConfig(context->linkId.load(), context->config.p_LinkContext) != 0)
    return nullptr;
  std::lock_guard lifecycle(lifecycleLock());
  std::lock_guard fifo(context->fifoLock);
  // Returns the shared default configuration, not the handle's, so the pointer's contents change
  // with the next GetConfig or OpenComPort.
  defaultConfig() = context->config;
  return &defaultConfig();
}

ZOR_MODULE_EXPORT uint32_t HML3_3SetConfig(st_hml_PublicContext config) {
  traceEntryWithConfig("HML3_3SetConfig", config);
  if (!threadHasCell() || currentHandleIndex() < 0) return linkCode(3, 3, HML_CAUSE_NO_RESOURCE);
  Context* context = currentContext();
  if (context == nullptr) return linkCode(3, 3, HML_CAUSE_INVALID_HANDLE);
  config.v_TypeByte = typeByteWithOrder(config.v_TypeByte, config.v_BigEndian != 0);
  // Forces a terminator so a port name filling the whole array stays a C string.
  config.a_PortName[sizeof config.a_PortName - 1] = '\0';
  {
    // Both locks are taken so neither a send nor the receive path sees half of an old and half of
    // a new configuration.
    std::lock_guard send(context->sendLock);
    std::lock_guard fifo(context->fifoLock);
    context->config = config;
    context->tracker.setStartByte(config.v_StartByte);
    context->tracker.setBigEndian(config.v_BigEndian == 1);
  }
  // v_Mode indexes kModeExports, so values above 7 are refused before the lookup.
  if (config.v_Mode > 7) return traced("HML3_3SetConfig", linkCode(3, 3, HML_CAUSE_INVALID_HANDLE));
  const int32_t linkId = context->linkId.load();
  if (config.v_Mode == 7) {
    if (auto mode = driverFunction<LinkSetFreeModeFn>(*context, "SetFreeMode"))
      mode(linkId, config.v_FreeParam1, config.v_FreeParam2);
  } else if (auto mode = driverFunction<LinkSetModeFn>(*context, kModeExports[config.v_Mode])) {
    mode(linkId);
  }
  // The driver's SetConfig is called only when the configuration carries a link context block.
  if (config.p_LinkContext != nullptr) {
    auto setConfig = driverFunction<LinkSetConfigFn>(*context, "SetConfig");
    const uint32_t e =
        setConfig != nullptr ? setConfig(linkId, config.p_LinkContext) : HML_CAUSE_DRIVER;
    if (e != 0) return traced("HML3_3SetConfig", e | linkCode(3, 3, HML_CAUSE_DRIVER));
  }
  return traced("HML3_3SetConfig", 0);
}

ZOR_MODULE_EXPORT uint32_t HML3_6OpenComPort(st_hml_PortName port, uint32_t linkType,
                                             uint32_t mode) {
  constexpr uint32_t kOpenGroup = linkCode(3, 6, 0);
  // The lifecycle lock is recursive, so the nested Open and GetConfig calls below can take it
  // again on this thread.
  std::lock_guard lifecycle(lifecycleLock());
  // A fresh cell with no handle, which createHandle then points at the new handle.
  setThreadCell(-1);
  st_hml_PublicContext& defaults = defaultConfig();
  std::memcpy(defaults.a_PortName, port.name, sizeof defaults.a_PortName);
  defaults.a_PortName[sizeof defaults.a_PortName - 1] = '\0';
  defaults.v_Mode = mode & 0xFF;
  defaults.v_LinkType = linkType;
  // Other link types keep whichever driver name was set before.
  if (linkType == 0) defaultDriverName() = "seriallink";
  if (linkType == 1) defaultDriverName() = "usbpipe";
  defaults.v_TypeByte = typeByteFor(defaults.v_Mode, defaults.v_BigEndian != 0);

  // Each step's failure code is OR-ed with this function's group, so the caller sees both the
  // failing step and OpenComPort.
  if (uint32_t code = createHandle(); code != 0) return code | kOpenGroup;
  if (uint32_t code = HML3_0Open(); code != 0) return code | kOpenGroup;
  // Reads the driver's settings back and applies them to the handle, so handle and driver start
  // with the same configuration.
  st_hml_PublicContext* config = HML3_2GetConfig();
  if (config == nullptr) return linkCode(3, 6, HML_CAUSE_DRIVER);
  if (uint32_t code = HML3_3SetConfig(*config); code != 0) return code | kOpenGroup;
  return 0;
}
