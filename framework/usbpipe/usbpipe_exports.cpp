// usbpipe.so: the link table and the link driver exports.
#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "usb_link.h"
#include "zor/framework/module_frame.h"
#include "zor/framework/usbpipe.h"

ZOR_MODULE_FRAME("usbpipe", 1, 1, (zor::framework::ModuleHooks{}))

namespace {

using zor::usbpipe::UsbLink;

// The public context is one byte: the link's mode.
constexpr uint32_t kPublicContextBytes = 1;

// The table is locked so that a call on one link never sees another being
// created or freed; a call keeps its link alive while it runs.
std::mutex tableLock;
// The slot index is the link id, and an empty pointer marks a free slot.
std::array<std::shared_ptr<UsbLink>, kUsbPipeLinkCount> links;

// The id is range-checked before locking. The returned copy keeps the link alive even if Destroy
// clears the slot meanwhile.
std::shared_ptr<UsbLink> linkAt(int32_t id) {
  if (id < 0 || id >= kUsbPipeLinkCount) return nullptr;
  std::lock_guard guard(tableLock);
  return links[static_cast<size_t>(id)];
}

// The invalid-link code of a mode export carries the link id's low byte.
uint32_t invalidModeLink(uint32_t code, int32_t id) {
  // For example, link id 3 adds 0x03 to the code, and id 300 adds 0x2C.
  return code | (static_cast<uint32_t>(id) & 0xFF);
}

uint32_t setMode(int32_t id, uint32_t invalidCode, uint8_t mode, uint8_t parameter = 0) {
  auto link = linkAt(id);
  if (!link) return invalidModeLink(invalidCode, id);
  return link->setMode(mode, parameter);
}

}  // namespace

ZOR_MODULE_EXPORT uint32_t GetPublicContextSize(void) {
  return kPublicContextBytes;
}

// Claims the lowest free slot under the lock, then starts the link outside it. Only a registry
// driver failure gives the slot back, and linkId is written only on success.
ZOR_MODULE_EXPORT uint32_t Create(const char*, int32_t* linkId,
                                  const st_hml_LinkCallbacks* callbacks) {
  if (linkId == nullptr) return kUsbPipeNoFreeLink;
  // A null callbacks pointer gives the link an empty set of callbacks.
  const st_hml_LinkCallbacks none{};
  size_t slot = 0;
  auto link = std::shared_ptr<UsbLink>();
  {
    std::lock_guard guard(tableLock);
    while (slot < links.size() && links[slot]) ++slot;
    if (slot == links.size()) return kUsbPipeNoFreeLink;
    link = std::make_shared<UsbLink>(static_cast<int32_t>(slot), callbacks ? *callbacks : none);
    links[slot] = link;
  }
  // The slot is already taken at this point, so a concurrent Create cannot reuse it while start
  // runs without the lock.
  if (uint32_t result = link->start(); result == kUsbPipeRegistryDriverFailed) {
    link->destroy();
    std::lock_guard guard(tableLock);
    links[slot].reset();
    return result;
  }
  *linkId = static_cast<int32_t>(slot);
  return 0;
}

ZOR_MODULE_EXPORT uint32_t Destroy(int32_t linkId) {
  auto link = linkAt(linkId);
  if (!link) return kUsbPipeDestroyInvalidLink;
  // destroy runs outside the table lock; callers that still hold the link keep it alive until they
  // finish.
  uint32_t result = link->destroy();
  std::lock_guard guard(tableLock);
  links[static_cast<size_t>(linkId)].reset();
  return result;
}

ZOR_MODULE_EXPORT uint32_t GetConfig(int32_t linkId, void* publicContext) {
  auto link = linkAt(linkId);
  if (!link || publicContext == nullptr) return kUsbPipeGetConfigInvalidLink;
  *static_cast<uint8_t*>(publicContext) = link->mode();
  return 0;
}

ZOR_MODULE_EXPORT uint32_t GetDefaultConfig(int32_t linkId, void* publicContext) {
  if (!linkAt(linkId) || publicContext == nullptr) return kUsbPipeGetDefaultConfigInvalidLink;
  *static_cast<uint8_t*>(publicContext) = 0;
  return 0;
}

// Checks the link only; the context is ignored.
ZOR_MODULE_EXPORT uint32_t SetConfig(int32_t linkId, void*) {
  return linkAt(linkId) ? 0 : kUsbPipeSetConfigInvalidLink;
}

ZOR_MODULE_EXPORT uint32_t SendBuffer(int32_t linkId, double timeoutMs, const uint8_t* bytes,
                                      uint32_t count) {
  auto link = linkAt(linkId);
  if (!link) return kUsbPipeSendInvalid;
  return link->send(timeoutMs, bytes, count);
}

// These flow-control and IOCtl exports do nothing and report success.
ZOR_MODULE_EXPORT uint32_t IOCtl(int32_t, uint32_t, uint32_t) {
  return 0;
}

ZOR_MODULE_EXPORT uint32_t TxFrameFlowControl(int32_t) {
  return 0;
}

ZOR_MODULE_EXPORT void RxFrameFlowControl(int32_t) {}

ZOR_MODULE_EXPORT uint32_t SetCustomerMode(int32_t linkId) {
  return setMode(linkId, kUsbPipeSetCustomerModeInvalidLink, 0);
}

ZOR_MODULE_EXPORT uint32_t SetVYRMode(int32_t linkId) {
  return setMode(linkId, kUsbPipeSetVYRModeInvalidLink, 1);
}

ZOR_MODULE_EXPORT uint32_t SetVYRFlowCtrlMode(int32_t linkId) {
  return setMode(linkId, kUsbPipeSetVYRFlowCtrlModeInvalidLink, 2);
}

ZOR_MODULE_EXPORT uint32_t SetVYRBaseBandMode(int32_t linkId) {
  return setMode(linkId, kUsbPipeSetVYRBaseBandModeInvalidLink, 3);
}

ZOR_MODULE_EXPORT uint32_t SetVYRShortCutMode(int32_t linkId) {
  return setMode(linkId, kUsbPipeSetVYRShortCutModeInvalidLink, 4);
}

ZOR_MODULE_EXPORT uint32_t SetTracerMode(int32_t linkId) {
  return setMode(linkId, kUsbPipeSetTracerModeInvalidLink, 5);
}

ZOR_MODULE_EXPORT uint32_t SetLTTMode(int32_t linkId) {
  return setMode(linkId, kUsbPipeSetTracerModeInvalidLink, 6);
}

// The second argument is ignored; the third is passed on as the free parameter.
ZOR_MODULE_EXPORT uint32_t SetFreeMode(int32_t linkId, uint8_t, uint8_t parameter) {
  return setMode(linkId, kUsbPipeSetFreeModeInvalidLink, 7, parameter);
}

// Not part of the link driver interface: the registry driver's last error
// text of a link, for diagnostics ("" for an invalid link).
ZOR_MODULE_EXPORT const char* UsbPipeRegistryError(int32_t linkId) {
  // Per thread, so the returned pointer stays valid until the same thread calls again.
  thread_local std::string text;
  auto link = linkAt(linkId);
  text = link ? link->registryError() : "";
  return text.c_str();
}
