#pragma once
// Tells a callback whether the phone's tracer port is present: once at start
// and after every change of the serial device map, on a thread of its own.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "zor/platform/file_watch.h"

namespace zor::usbhost {

// The device name of the phone's tracer port in the serial device map.
inline constexpr const char* kTracerDeviceName = "\\Device\\psdftracez";

class TracerNotifier {
 public:
  using Callback = void (*)(uint8_t present);

  ~TracerNotifier() { stop(); }

  // Starts following the map (a running notifier is stopped first). The
  // first call of `callback` comes before start() returns.
  void start(Callback callback);
  void stop();

  static bool tracerPresent();

 private:
  void follow();

  std::mutex lock_;  // start and stop
  Callback callback_ = nullptr;
  platform::FileWatch watch_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace zor::usbhost
