/*
 * Supports the usbpipe tests. Two callbacks record, under one process-wide Reports lock, the bytes
 * and the link events the driver hands up for each link, and wake any waiter. UsbPipe binds each
 * driver export it uses by name. The UsbPipeTest fixture clears the records in SetUp, destroys any
 * link still open in TearDown, and then checks that no callback named a module other than usbpipe.
 * plug keeps each virtual phone port in ports_ under its port name, and phoneReads collects what
 * the driver wrote to that port.
 */
#include "usbpipe_fixture.h"

#include <cstring>
#include <thread>

#include "zor/platform/deadline.h"

namespace zor::test {

namespace {

// Appends the block to its link's string. The map's operator[] creates the entry the first time a
// link receives anything. Waiters are notified after the lock is released, and the callback always
// answers 0.
uint8_t receive(const char* module, int32_t link, const uint8_t* bytes, uint32_t count) {
  Reports& r = reports();
  {
    std::lock_guard guard(r.lock);
    // Only the last foreign module name is kept; TearDown expects this to be empty.
    if (std::strcmp(module, "usbpipe") != 0) r.wrongModule = module;
    r.received[link].append(reinterpret_cast<const char*>(bytes), count);
  }
  r.changed.notify_all();
  return 0;
}

void linkEvent(const char* module, int32_t link) {
  Reports& r = reports();
  {
    std::lock_guard guard(r.lock);
    if (std::strcmp(module, "usbpipe") != 0) r.wrongModule = module;
    ++r.linkEvents[link];
  }
  r.changed.notify_all();
}

}  // namespace

// Function-local static, built on first use and shared by both callbacks and every test in the
// process, which is why SetUp clears it.
Reports& reports() {
  static Reports instance;
  return instance;
}

// Only the receive and link-event slots are filled; the two slots between them are null.
const st_hml_LinkCallbacks kRecordingCallbacks{&receive, nullptr, nullptr, &linkEvent, 1000};

UsbPipe::UsbPipe(const std::string& path) {
  // If the load fails, every function pointer stays unset, so the constructor records the failure
  // and returns before binding anything.
  if (!library.load(path)) {
    ADD_FAILURE() << library.lastError();
    return;
  }
  publicContextSize = library.function<decltype(publicContextSize)>("GetPublicContextSize");
  create = library.function<decltype(create)>("Create");
  destroy = library.function<decltype(destroy)>("Destroy");
  getConfig = library.function<decltype(getConfig)>("GetConfig");
  getDefaultConfig = library.function<decltype(getDefaultConfig)>("GetDefaultConfig");
  setConfig = library.function<decltype(setConfig)>("SetConfig");
  send = library.function<decltype(send)>("SendBuffer");
  ioctl = library.function<decltype(ioctl)>("IOCtl");
  txFlowControl = library.function<decltype(txFlowControl)>("TxFrameFlowControl");
  rxFlowControl = library.function<decltype(rxFlowControl)>("RxFrameFlowControl");
  const char* modeNames[] = {"SetCustomerMode",    "SetVYRMode",         "SetVYRFlowCtrlMode",
                             "SetVYRBaseBandMode", "SetVYRShortCutMode", "SetTracerMode",
                             "SetLTTMode"};
  // modeNames is in mode order, so modes[i] is the export for mode i (0 to 6); setMode sends mode
  // 7 to setFreeMode instead.
  for (int i = 0; i < 7; ++i) modes[i] = library.function<decltype(&SetCustomerMode)>(modeNames[i]);
  setFreeMode = library.function<decltype(setFreeMode)>("SetFreeMode");
  registryError = library.function<decltype(registryError)>("UsbPipeRegistryError");
}

// The driver opens its port on its own thread, so a send can fail at first. This retries every 2
// ms and returns true on the first send that answers 0, or false after 10 s.
bool UsbPipe::sendWhenConnected(int32_t link, const std::string& bytes) {
  auto deadline = platform::Deadline::afterMs(10000);
  while (!deadline.expired()) {
    if (send(link, 1000.0, reinterpret_cast<const uint8_t*>(bytes.data()),
             static_cast<uint32_t>(bytes.size())) == 0) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

void UsbPipeTest::SetUp() {
  Reports& r = reports();
  std::lock_guard guard(r.lock);
  r.received.clear();
  r.linkEvents.clear();
  r.wrongModule.clear();
}

void UsbPipeTest::TearDown() {
  // Links a failed test left behind; an empty slot answers with its code.
  for (int32_t link = 0; link < kUsbPipeLinkCount; ++link) pipe_.destroy(link);
  EXPECT_EQ(reports().wrongModule, "");
}

platform::VirtualSerialPort& UsbPipeTest::plug(const std::string& device, const std::string& port) {
  // operator[] default-constructs a port the first time a name is used, so plugging the same port
  // name again reuses that entry; the replug test depends on this.
  auto& phone = ports_[port];
  EXPECT_EQ(phone.plug(device, port), 0);
  return phone;
}

std::string UsbPipeTest::phoneReads(platform::VirtualSerialPort& port, size_t count) {
  std::string bytes(count, '\0');
  auto got = port.readExactly(bytes.data(), count, platform::Deadline::afterMs(5000));
  // A zero or negative count leaves an empty string, so a comparison with the expected bytes fails
  // instead of reading leftover zeros.
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

}  // namespace zor::test
