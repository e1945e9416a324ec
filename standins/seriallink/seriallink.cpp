// seriallink.so: the serial link driver behind the message link. A link is a
// serial port opened by name through the serial device map (raw, 8N1,
// exclusive) with a reader thread that hands every block, as soon as it is
// there, to the message link's receive callback. A line that goes away
// (the phone was unplugged) is reported once as a link event.
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "zor/framework/link_driver.h"
#include "zor/framework/module_frame.h"
#include "zor/platform/serial_port.h"

namespace {

constexpr const char* kModuleName = "seriallink";
constexpr uint32_t kBaudRate = 115200;
constexpr uint32_t kQueueBytes = 65536;
constexpr size_t kReadBlockBytes = 4096;
// How often the reader looks at its stop mark while the line is quiet.
constexpr int64_t kReaderPollMs = 50;
// A send without a time-out of its own.
constexpr double kDefaultSendTimeoutMs = 1000;

// Result codes of the driver's exports.
constexpr uint32_t kOk = 0;
constexpr uint32_t kUnknownLink = 0x10;
constexpr uint32_t kSendIncomplete = 0x11;
constexpr uint32_t kBadArgument = 0x12;

// The driver's public context block, as GetConfig fills it.
struct SerialLinkPublicContext {
  uint32_t v_BaudRate;
  uint32_t v_Mode;  // the last mode export called: 0-7
  uint8_t v_FreeParam1;
  uint8_t v_FreeParam2;
  uint8_t v_LineLost;  // 1 once the line went away
  uint8_t v_Reserved;
};

struct Link {
  int32_t id = -1;
  zor::platform::SerialPort port;
  st_hml_LinkCallbacks callbacks{};
  std::thread reader;
  std::atomic<bool> stopping{false};
  std::atomic<bool> lineLost{false};
  std::mutex settingsLock;
  SerialLinkPublicContext settings{kBaudRate, 0, 0, 0, 0, 0};
};

std::mutex linksLock;
std::map<int32_t, std::shared_ptr<Link>> links;
int32_t nextLinkId = 0;

std::shared_ptr<Link> findLink(int32_t id) {
  std::lock_guard guard(linksLock);
  auto found = links.find(id);
  return found != links.end() ? found->second : nullptr;
}

void readLine(Link* link) {
  uint8_t block[kReadBlockBytes];
  while (!link->stopping.load()) {
    int error = 0;
    const int64_t n = link->port.readAvailable(
        block, sizeof block, zor::platform::Deadline::afterMs(kReaderPollMs), &error);
    if (n > 0) {
      if (link->callbacks.pf_Receive != nullptr)
        link->callbacks.pf_Receive(kModuleName, link->id, block, static_cast<uint32_t>(n));
      continue;
    }
    if (n == 0) continue;
    link->lineLost.store(true);
    if (!link->stopping.load() && link->callbacks.pf_LinkEvent != nullptr)
      link->callbacks.pf_LinkEvent(kModuleName, link->id);
    return;
  }
}

void stopLink(Link& link) {
  link.stopping.store(true);
  // A link destroyed from inside its own callback cannot wait for itself.
  if (link.reader.joinable() && link.reader.get_id() == std::this_thread::get_id())
    link.reader.detach();
  if (link.reader.joinable()) link.reader.join();
  link.port.close();
}

void setMode(int32_t id, uint32_t mode, uint8_t param1 = 0, uint8_t param2 = 0) {
  // The modes change nothing on a plain serial line; they are kept for GetConfig.
  if (auto link = findLink(id)) {
    std::lock_guard guard(link->settingsLock);
    link->settings.v_Mode = mode;
    link->settings.v_FreeParam1 = param1;
    link->settings.v_FreeParam2 = param2;
  }
}

void closeAll() {
  std::map<int32_t, std::shared_ptr<Link>> all;
  {
    std::lock_guard guard(linksLock);
    all.swap(links);
  }
  for (auto& [id, link] : all) stopLink(*link);
}

}  // namespace

ZOR_MODULE_FRAME("seriallink", 1, 0, (zor::framework::ModuleHooks{.close = &closeAll}))

ZOR_MODULE_EXPORT uint32_t GetPublicContextSize(void) {
  return sizeof(SerialLinkPublicContext);
}

ZOR_MODULE_EXPORT uint32_t Create(const char* portName, int32_t* linkId,
                                  const st_hml_LinkCallbacks* callbacks) {
  if (portName == nullptr || linkId == nullptr || callbacks == nullptr) return kBadArgument;
  auto link = std::make_shared<Link>();
  link->callbacks = *callbacks;
  const std::string name(portName, ::strnlen(portName, 8));
  if (int error = link->port.open(name, kBaudRate, kQueueBytes, kQueueBytes); error != 0)
    return static_cast<uint32_t>(error);
  {
    std::lock_guard guard(linksLock);
    link->id = nextLinkId++;
    links[link->id] = link;
  }
  *linkId = link->id;
  link->reader = std::thread(readLine, link.get());
  return kOk;
}

ZOR_MODULE_EXPORT uint32_t Destroy(int32_t linkId) {
  std::shared_ptr<Link> link;
  {
    std::lock_guard guard(linksLock);
    auto found = links.find(linkId);
    if (found == links.end()) return kUnknownLink;
    link = found->second;
    links.erase(found);
  }
  stopLink(*link);
  return kOk;
}

ZOR_MODULE_EXPORT uint32_t GetConfig(int32_t linkId, void* publicContext) {
  auto link = findLink(linkId);
  if (!link) return kUnknownLink;
  if (publicContext == nullptr) return kBadArgument;
  std::lock_guard guard(link->settingsLock);
  link->settings.v_LineLost = link->lineLost.load() ? 1 : 0;
  std::memcpy(publicContext, &link->settings, sizeof link->settings);
  return kOk;
}

ZOR_MODULE_EXPORT uint32_t SetConfig(int32_t linkId, void* publicContext) {
  // The line settings are fixed (115200 8N1); the block is read back as it stands.
  if (!findLink(linkId)) return kUnknownLink;
  return publicContext != nullptr ? kOk : kBadArgument;
}

ZOR_MODULE_EXPORT uint32_t SendBuffer(int32_t linkId, double timeoutMs, const uint8_t* bytes,
                                      uint32_t count) {
  auto link = findLink(linkId);
  if (!link) return kUnknownLink;
  if (count == 0) return kOk;
  if (bytes == nullptr) return kBadArgument;
  if (timeoutMs <= 0) timeoutMs = kDefaultSendTimeoutMs;
  int error = 0;
  const int64_t sent = link->port.writeBefore(
      bytes, count, zor::platform::Deadline::afterMs(static_cast<int64_t>(timeoutMs)), &error);
  if (sent < 0) return static_cast<uint32_t>(error);
  return sent == count ? kOk : kSendIncomplete;
}

ZOR_MODULE_EXPORT uint32_t IOCtl(int32_t linkId, uint32_t, uint32_t) {
  return findLink(linkId) ? kOk : kUnknownLink;
}

ZOR_MODULE_EXPORT uint32_t SetCustomerMode(int32_t linkId) {
  return setMode(linkId, 0), kOk;
}
ZOR_MODULE_EXPORT uint32_t SetVYRMode(int32_t linkId) {
  return setMode(linkId, 1), kOk;
}
ZOR_MODULE_EXPORT uint32_t SetVYRFlowCtrlMode(int32_t linkId) {
  return setMode(linkId, 2), kOk;
}
ZOR_MODULE_EXPORT uint32_t SetVYRBaseBandMode(int32_t linkId) {
  return setMode(linkId, 3), kOk;
}
ZOR_MODULE_EXPORT uint32_t SetVYRShortCutMode(int32_t linkId) {
  return setMode(linkId, 4), kOk;
}
ZOR_MODULE_EXPORT uint32_t SetTracerMode(int32_t linkId) {
  return setMode(linkId, 5), kOk;
}
ZOR_MODULE_EXPORT uint32_t SetLTTMode(int32_t linkId) {
  return setMode(linkId, 6), kOk;
}
ZOR_MODULE_EXPORT uint32_t SetFreeMode(int32_t linkId, uint8_t param1, uint8_t param2) {
  return setMode(linkId, 7, param1, param2), kOk;
}

// A serial line has no flow control of its own here: always go on.
ZOR_MODULE_EXPORT uint32_t TxFrameFlowControl(int32_t) {
  return kOk;
}
ZOR_MODULE_EXPORT uint32_t RxFrameFlowControl(int32_t) {
  return kOk;
}
