/*
 * start() sets the callback, starts the watch on the device map and reports presence once on the
 * caller's thread. It then runs follow() on a new thread, which reports again after each change.
 * stop() sets stopping_, wakes the watch and joins before stopping it.
 */
#include "tracer_notify.h"

#include <strings.h>

#include "zor/platform/device_map.h"

namespace zor::usbhost {

bool TracerNotifier::tracerPresent() {
  for (const auto& device : platform::readDeviceMap()) {
    // Value names of the system's map are compared without regard to case.
    if (::strcasecmp(device.deviceName.c_str(), kTracerDeviceName) == 0) return true;
  }
  return false;
}

void TracerNotifier::start(Callback callback) {
  std::lock_guard guard(lock_);
  // A running thread is stopped and joined before callback_ is replaced, so it never calls the new
  // callback.
  if (thread_.joinable()) {
    stopping_ = true;
    watch_.wake();
    thread_.join();
  }
  stopping_ = false;
  callback_ = callback;
  watch_.start(platform::deviceMapPath());
  if (callback_ != nullptr) callback_(tracerPresent() ? 1 : 0);
  thread_ = std::thread([this] { follow(); });
}

void TracerNotifier::stop() {
  std::lock_guard guard(lock_);
  if (!thread_.joinable()) return;
  stopping_ = true;
  watch_.wake();
  thread_.join();
  watch_.stop();
}

void TracerNotifier::follow() {
  while (!stopping_) {
    auto event = watch_.wait(platform::Deadline::never());
    // A failed watch ends the thread; no more reports come until start() is called again.
    if (stopping_ || event == platform::FileWatch::Event::kFailed) return;
    if (event == platform::FileWatch::Event::kChanged && callback_ != nullptr) {
      callback_(tracerPresent() ? 1 : 0);
    }
  }
}

}  // namespace zor::usbhost
