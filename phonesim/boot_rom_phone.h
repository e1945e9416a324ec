#pragma once
// A simulated phone in its boot ROM on a virtual serial port: a thread that
// reads the PC's frames, answers them as the boot ROM does, records what it
// received, and misbehaves on request (fault injection).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "boot_rom.h"
#include "zor/platform/virtual_serial.h"

namespace zor::sim {

struct BootRomFaults {
  // Not yet powered: frames are ignored for this long after start().
  std::chrono::milliseconds silentUntilPowered{0};
  // `nakCount` whole frames from frame number `nakFrom` (1-based) on are
  // answered with NAK without being looked at.
  int nakFrom = 1;
  int nakCount = 0;
  // Frame number `unknownAnswerAt` (1-based, counting answered frames) gets
  // the byte `unknownAnswer` instead of its real answer. 0: never.
  int unknownAnswerAt = 0;
  uint8_t unknownAnswer = 0x13;
  // From frame number `silentFrom` on (1-based) the phone answers nothing. 0: never.
  int silentFrom = 0;
  // At frame number `unplugAt` (1-based) the phone is unplugged before it answers. 0: never.
  int unplugAt = 0;
};

class BootRomPhone {
 public:
  // Serves `port` (already plugged; the phone takes it over).
  BootRomPhone(platform::VirtualSerialPort port, BootRomFaults faults = {});
  ~BootRomPhone();
  BootRomPhone(const BootRomPhone&) = delete;
  BootRomPhone& operator=(const BootRomPhone&) = delete;

  void start();
  // Stops the thread; the port stays as it is (plugged unless a fault unplugged it).
  void stop();

  // Called on the phone's thread when the USB loader's end frame was taken.
  void onUsbLoaderComplete(std::function<void()> callback);

  // What the phone received so far (a copy, safe while it runs).
  BootRom snapshot() const;
  int framesSeen() const { return framesSeen_.load(); }
  platform::VirtualSerialPort& port() { return port_; }

 private:
  void run();
  void answerFrame(const std::vector<uint8_t>& frame);

  platform::VirtualSerialPort port_;
  BootRomFaults faults_;
  mutable std::mutex mutex_;
  BootRom rom_;
  std::function<void()> usbLoaderDone_;
  std::atomic<bool> stop_{false};
  std::atomic<int> framesSeen_{0};
  size_t droppedRefused_ = 0;
  std::chrono::steady_clock::time_point poweredAt_;
  std::thread thread_;
};

}  // namespace zor::sim
