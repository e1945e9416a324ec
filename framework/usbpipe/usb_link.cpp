#include "usb_link.h"

#include <strings.h>

#include <chrono>
#include <cmath>
#include <functional>

#include "zor/platform/device_map.h"

namespace zor::usbpipe {

namespace {

constexpr uint32_t kBaud = 115200;
constexpr uint32_t kQueueBytes = 4096;
constexpr size_t kReadBlock = 4096;
// How long the first mode export waits for the first port search.
constexpr std::chrono::seconds kFirstSearchWait{5};
// The reader looks at its stop flag at least this often.
constexpr int64_t kReadRoundMs = 50;

bool startsWithNoCase(const std::string& text, const char* prefix) {
  return ::strncasecmp(text.c_str(), prefix, std::char_traits<char>::length(prefix)) == 0;
}

// "COM<digits>" that fits the 8-byte port name field.
bool isComPortName(const std::string& name) {
  if (name.size() < 4 || name.size() >= kPortNameBytes || name.compare(0, 3, "COM") != 0) {
    return false;
  }
  for (size_t i = 3; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

uint32_t threadNumber(const std::thread& thread) {
  return static_cast<uint32_t>(std::hash<std::thread::id>{}(thread.get_id()));
}

}  // namespace

UsbLink::UsbLink(int32_t id, const st_hml_LinkCallbacks& callbacks)
    : id_(id), callbacks_(callbacks) {}

UsbLink::~UsbLink() {
  destroy();
}

uint32_t UsbLink::start() {
  mapWatch_.start(platform::deviceMapPath());
  watcher_ = std::thread([this] { watch(); });
  std::lock_guard guard(driverLock_);
  if (uint32_t result = driver_.open(threadNumber(watcher_)); result != 0) return result;
  driver_.applyMode(mode_);  // a mode that cannot be applied yet does not stop the link
  return 0;
}

uint32_t UsbLink::setMode(uint8_t mode, uint8_t freeParameter) {
  mode_ = mode;
  freeParameter_ = freeParameter;
  bool first = false;
  {
    std::lock_guard guard(startLock_);
    first = !started_;
    started_ = true;
  }
  startChanged_.notify_all();
  if (first) {
    // A host sends right after opening its link: let the watch thread's first
    // search end before the mode export returns, so a phone that is present
    // has its port open by then.
    std::unique_lock guard(startLock_);
    startChanged_.wait_for(guard, kFirstSearchWait,
                           [this] { return firstSearchDone_ || stopping_; });
  }
  return applyMode();
}

uint32_t UsbLink::applyMode() {
  std::lock_guard guard(driverLock_);
  return driver_.applyMode(mode_);
}

std::string UsbLink::registryError() {
  std::lock_guard guard(driverLock_);
  return driver_.lastError();
}

bool UsbLink::portOpen() {
  std::lock_guard guard(portLock_);
  return port_.isOpen();
}

// The window thread's work: the first search once started, then at every
// change of the device map (and when the reader ends) a removal and an
// arrival check. Changes that come together read as one, so a phone pulled
// and plugged again at once is closed and opened again in the same round.
void UsbLink::watch() {
  {
    std::unique_lock guard(startLock_);
    startChanged_.wait(guard, [this] { return started_ || stopping_; });
    if (stopping_) return;
  }
  searchAndOpen();
  applyMode();
  {
    std::lock_guard guard(startLock_);
    firstSearchDone_ = true;
  }
  startChanged_.notify_all();
  for (;;) {
    auto event = mapWatch_.wait(platform::Deadline::never());
    {
      std::lock_guard guard(startLock_);
      if (stopping_) return;
    }
    if (event == platform::FileWatch::Event::kFailed) return;
    if (event == platform::FileWatch::Event::kTimedOut) continue;
    if (portOpen() && (!readerRunning_ || !phonePortListed())) closePort();
    if (!portOpen()) {
      if (searchAndOpen() && callbacks_.pf_LinkEvent != nullptr) {
        callbacks_.pf_LinkEvent(kModuleName, id_);
      }
      applyMode();
    }
  }
}

bool UsbLink::phonePortListed() {
  std::string name;
  {
    std::lock_guard guard(portLock_);
    name = portName_;
  }
  for (const auto& device : platform::readDeviceMap()) {
    if (::strcasecmp(device.portName.c_str(), name.c_str()) == 0) return true;
  }
  return false;
}

bool UsbLink::searchAndOpen() {
  const uint8_t mode = mode_;
  const char* prefix = mode <= 4 ? kTestPortDevice : (mode == 5 ? kTracerPortDevice : nullptr);
  if (prefix == nullptr) return false;  // modes 6 and 7 take no port
  for (const auto& device : platform::readDeviceMap()) {
    if (!startsWithNoCase(device.deviceName, prefix) || !isComPortName(device.portName)) continue;
    std::lock_guard guard(portLock_);
    if (port_.isOpen()) return true;
    // By its name through the map, else by the device path the line gives.
    if (port_.open(device.portName, kBaud, kQueueBytes, kQueueBytes) != 0 &&
        port_.open(device.devicePath, kBaud, kQueueBytes, kQueueBytes) != 0) {
      continue;
    }
    portName_ = device.portName;
    port_.purge(true, false);
    readerStop_ = false;
    readerRunning_ = true;
    reader_ = std::thread([this] { read(); });
    return true;
  }
  return false;
}

void UsbLink::read() {
  uint8_t block[kReadBlock];
  while (!readerStop_) {
    int error = 0;
    int64_t got =
        port_.readAvailable(block, sizeof block, platform::Deadline::afterMs(kReadRoundMs), &error);
    if (got < 0) {
      // The phone went away; the watch thread closes the port.
      readerRunning_ = false;
      mapWatch_.wake();
      return;
    }
    if (got > 0 && callbacks_.pf_Receive != nullptr) {
      inFrame_ = callbacks_.pf_Receive(kModuleName, id_, block, static_cast<uint32_t>(got));
    }
  }
}

uint32_t UsbLink::closePort() {
  readerStop_ = true;
  if (reader_.joinable()) reader_.join();
  std::lock_guard guard(portLock_);
  portName_.clear();
  return port_.close() == 0 ? 0 : kUsbPipeHandleNotClosed;
}

uint32_t UsbLink::send(double timeoutMs, const uint8_t* bytes, uint32_t count) {
  if (bytes == nullptr || count == 0) return kUsbPipeSendInvalid;
  // A time-out that is not a number or below zero has passed already.
  const double limited = std::isnan(timeoutMs) || timeoutMs < 0 ? 0 : std::min(timeoutMs, 1e12);
  const auto deadline = platform::Deadline::afterMs(static_cast<int64_t>(std::ceil(limited)));
  std::lock_guard guard(portLock_);
  if (!port_.isOpen()) return kUsbPipeWriteFailed;
  int error = 0;
  int64_t sent = port_.writeBefore(bytes, count, deadline, &error);
  if (sent < 0) return kUsbPipeWriteFailed;
  if (static_cast<uint64_t>(sent) == count) return 0;
  return deadline.expired() ? kUsbPipeTimeout : kUsbPipeShortWrite;
}

uint32_t UsbLink::destroy() {
  // The watch thread ends first, so it cannot open the port again.
  {
    std::lock_guard guard(startLock_);
    stopping_ = true;
  }
  startChanged_.notify_all();
  mapWatch_.wake();
  if (watcher_.joinable()) watcher_.join();
  uint32_t result = closePort();
  mapWatch_.stop();

  mode_ = kDestroyingMode;
  std::lock_guard guard(driverLock_);
  if (driver_.isOpen()) {
    driver_.applyMode(mode_);
    driver_.close();
  }
  return result;
}

}  // namespace zor::usbpipe
