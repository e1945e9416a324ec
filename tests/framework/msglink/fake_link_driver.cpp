#include "fake_link_driver.h"

#include <cstring>
#include <stdexcept>
#include <thread>

#include "zor/framework/modloader_api.h"

namespace zor::test {

namespace {

// Declared early, ahead of the trace and mode functions it returns.
void* resolve(const char* module, const char* function);

// Accepts any arguments and records nothing.
int traceCall(...) {
  return 0;
}
int traceName(const char*) {
  return 0;
}
// Mode 0 is logged as a start and any other mode as a stop. Tests pair the two by function name.
int traceTime(int32_t mode, const char* function) {
  FakeLinkDriver::instance().record(std::string(mode == 0 ? "trace start " : "trace stop ") +
                                    function);
  return 0;
}

// One handler serves every "Set...Mode" export name.
uint32_t setMode(int32_t linkId) {
  FakeLinkDriver::instance().record("SetMode " + std::to_string(linkId));
  return 0;
}
uint32_t setFreeMode(int32_t linkId, uint8_t a, uint8_t b) {
  FakeLinkDriver::instance().record("SetFreeMode " + std::to_string(linkId) + " " +
                                    std::to_string(a) + " " + std::to_string(b));
  return 0;
}

void* resolve(const char* module, const char* function) {
  const std::string name = function;
  if (std::strcmp(module, "modloader") == 0) {
    if (name == "DllTraceLogTime") return reinterpret_cast<void*>(&traceTime);
    if (name == "DllTraceLogName") return reinterpret_cast<void*>(&traceName);
    if (name == "DllTraceLogParam") return reinterpret_cast<void*>(&traceCall);
    return nullptr;
  }
  // The same driver is bound under both names. create tells them apart through the callbacks it is
  // given.
  if (std::strcmp(module, "seriallink") != 0 && std::strcmp(module, "usbpipe") != 0) return nullptr;
  using D = FakeLinkDriver;
  if (name == "GetPublicContextSize") return reinterpret_cast<void*>(&D::getPublicContextSize);
  if (name == "Create") return reinterpret_cast<void*>(&D::create);
  if (name == "Destroy") return reinterpret_cast<void*>(&D::destroy);
  if (name == "GetConfig") return reinterpret_cast<void*>(&D::getConfig);
  if (name == "SetConfig") return reinterpret_cast<void*>(&D::setConfig);
  if (name == "SendBuffer") return reinterpret_cast<void*>(&D::sendBuffer);
  if (name == "IOCtl") return reinterpret_cast<void*>(&D::ioctl);
  if (name == "TxFrameFlowControl" || name == "RxFrameFlowControl")
    return reinterpret_cast<void*>(&D::flowControl);
  // SetFreeMode is checked before the general rule because it too starts with "Set" and ends with
  // "Mode".
  if (name == "SetFreeMode") return reinterpret_cast<void*>(&setFreeMode);
  // The name must be longer than 7 characters, so there is at least one character between "Set"
  // and "Mode". "SetMode" itself falls through to nullptr.
  if (name.rfind("Set", 0) == 0 && name.size() > 7 && name.substr(name.size() - 4) == "Mode")
    return reinterpret_cast<void*>(&setMode);
  return nullptr;
}

}  // namespace

// A function-local static is built once, with thread-safe initialisation, and is shared by the
// driver exports and the tests.
FakeLinkDriver& FakeLinkDriver::instance() {
  static FakeLinkDriver driver;
  return driver;
}

void FakeLinkDriver::runDelivery(int32_t linkId, std::vector<uint8_t> block) {
  // Holding deliveryMutex_ for the whole delivery lets only one receive callback run at a time.
  std::lock_guard one(deliveryMutex_);
  st_hml_LinkCallbacks callbacks;
  std::string driver;
  {
    std::lock_guard lock(mutex_);
    auto found = links_.find(linkId);
    // A block for a link that no longer exists is dropped without a call.
    if (found == links_.end()) return;
    callbacks = found->second.callbacks;
    driver = found->second.driver;
  }
  // mutex_ is released before the callback runs, so the callback can call driver exports such as
  // sendBuffer that lock it without deadlocking.
  callbacks.pf_Receive(driver.c_str(), linkId, block.data(), static_cast<uint32_t>(block.size()));
}

void FakeLinkDriver::deliver(int32_t linkId, std::vector<uint8_t> block) {
  // The lambda captures by reference, and the join keeps linkId and block alive until it ends. The
  // caller waits until the receive callback has returned.
  std::thread reader([&] { runDelivery(linkId, std::move(block)); });
  reader.join();
}

std::vector<uint8_t> FakeLinkDriver::sentBytes(int32_t linkId) {
  std::lock_guard lock(mutex_);
  std::vector<uint8_t> all;
  // operator[] inserts an empty entry for an unknown id, so an unknown link gives an empty result
  // instead of an error.
  for (const auto& block : links_[linkId].sentBlocks)
    all.insert(all.end(), block.begin(), block.end());
  return all;
}

std::vector<size_t> FakeLinkDriver::sentBlockSizes(int32_t linkId) {
  std::lock_guard lock(mutex_);
  std::vector<size_t> sizes;
  for (const auto& block : links_[linkId].sentBlocks) sizes.push_back(block.size());
  return sizes;
}

void FakeLinkDriver::clearSent(int32_t linkId) {
  std::lock_guard lock(mutex_);
  links_[linkId].sentBlocks.clear();
}

void FakeLinkDriver::setEcho(int32_t linkId, bool echo) {
  std::lock_guard lock(mutex_);
  links_[linkId].echo = echo;
}

int32_t FakeLinkDriver::linkOf(const std::string& port) {
  std::lock_guard lock(mutex_);
  int32_t id = -1;
  for (const auto& [linkId, link] : links_)
    if (link.port == port) id = linkId;
  return id;
}

int FakeLinkDriver::destroyCalls(int32_t linkId) {
  std::lock_guard lock(mutex_);
  // An id that was never destroyed reads as 0.
  return destroyed_[linkId];
}

std::vector<std::string> FakeLinkDriver::calls() {
  std::lock_guard lock(mutex_);
  return calls_;
}

void FakeLinkDriver::record(const std::string& call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(call);
}

uint32_t FakeLinkDriver::getPublicContextSize() {
  return 16;
}

uint32_t FakeLinkDriver::create(const char* port, int32_t* linkId,
                                const st_hml_LinkCallbacks* callbacks) {
  auto& self = instance();
  std::lock_guard lock(self.mutex_);
  *linkId = self.nextId_++;
  FakeLink& link = self.links_[*linkId];
  link.port = port;
  link.driver = callbacks->v_SerialValue == 1000 ? "seriallink" : "usbpipe";
  // The callbacks are copied, so the caller's struct does not need to outlive the link.
  link.callbacks = *callbacks;
  return 0;
}

uint32_t FakeLinkDriver::destroy(int32_t linkId) {
  auto& self = instance();
  std::lock_guard lock(self.mutex_);
  // The call is counted even for an unknown link. A second destroy of the same id returns 1
  // because nothing is erased.
  ++self.destroyed_[linkId];
  return self.links_.erase(linkId) == 1 ? 0 : 1;
}

uint32_t FakeLinkDriver::getConfig(int32_t linkId, void*) {
  std::lock_guard lock(instance().mutex_);
  // Succeeds only for a live link.
  return instance().links_.count(linkId) == 1 ? 0 : 1;
}

uint32_t FakeLinkDriver::setConfig(int32_t, void*) {
  return 0;
}

uint32_t FakeLinkDriver::sendBuffer(int32_t linkId, double, const uint8_t* bytes, uint32_t count) {
  auto& self = instance();
  bool echo = false;
  {
    std::lock_guard lock(self.mutex_);
    auto found = self.links_.find(linkId);
    // For an unknown link the block is neither stored nor echoed.
    if (found == self.links_.end()) return 1;
    found->second.sentBlocks.emplace_back(bytes, bytes + count);
    echo = found->second.echo;
  }
  // The echo runs after mutex_ is released, because runDelivery locks it. sendBuffer returns only
  // after the echoed block has been received.
  if (echo) self.deliver(linkId, std::vector<uint8_t>(bytes, bytes + count));
  return 0;
}

uint32_t FakeLinkDriver::ioctl(int32_t linkId, uint32_t a, uint32_t b) {
  instance().record("IOCtl " + std::to_string(linkId) + " " + std::to_string(a) + " " +
                    std::to_string(b));
  return 0;
}

uint32_t FakeLinkDriver::flowControl(int32_t) {
  return 0;
}

MsglinkLibrary::MsglinkLibrary() {
  // Throws with the loader's message if loading fails. Because instance() is a function-local
  // static, this runs once per process.
  if (!library_.load(ZOR_MSGLINK_PATH)) throw std::runtime_error(library_.lastError());
  auto init = library_.function<ModuleInitFn>("Init");
  // Init receives resolve, so msglink finds the fake driver and trace hooks through it.
  init(&resolve);
}

MsglinkLibrary& MsglinkLibrary::instance() {
  static MsglinkLibrary library;
  return library;
}

Msglink::Msglink() {
  // The first Msglink to be built triggers the library load and Init, before any export is looked
  // up.
  auto& lib = MsglinkLibrary::instance();
  openComPort = lib.fn<HML3_6OpenComPortFn>("HML3_6OpenComPort");
  open = lib.fn<HML3_0OpenFn>("HML3_0Open");
  close = lib.fn<HML3_1CloseFn>("HML3_1Close");
  getConfig = lib.fn<HML3_2GetConfigFn>("HML3_2GetConfig");
  setConfig = lib.fn<HML3_3SetConfigFn>("HML3_3SetConfig");
  currentHandle = lib.fn<HML3_8GetCurrentHMLHandleFn>("HML3_8GetCurrentHMLHandle");
  setHandle = lib.fn<HML3_9SetHMLHandleFn>("HML3_9SetHMLHandle");
  comPortList = lib.fn<HML4_5GetComPortListFn>("HML4_5GetComPortList");
  sendBuffer = lib.fn<HML1_0SendBufferFn>("HML1_0SendBuffer");
  sendFrame = lib.fn<HML1_1SendFrameFn>("HML1_1SendFrame");
  readBuffer = lib.fn<HML0_0ReadBufferFn>("HML0_0ReadBuffer");
  readFrame = lib.fn<HML0_11ReadFrameFn>("HML0_11ReadFrame");
  extractMsg = lib.fn<HML6_0ExtractMsgFn>("HML6_0ExtractMsg");
  stopExtractionOf = lib.fn<HML6_3StopExtractionOfFn>("HML6_3StopExtractionOf");
  stopExtraction = lib.fn<HML6_4StopExtractionFn>("HML6_4StopExtraction");
  startSpy = lib.fn<HML7_00StartSpyFn>("HML7_00StartSpy");
  stopSpy = lib.fn<HML7_06StopSpyFn>("HML7_06StopSpy");
}

}  // namespace zor::test
