#pragma once
// A phone on USB whose ports follow the USB personality that the registry
// driver (Linkswitch.so) selected: it shows its test port ("\Device\psdfvyr<n>")
// or its tracer port ("\Device\psdftrce<n>") in the serial device map, or
// neither, and changes over as the personality file changes. Whatever the tool
// sends on the shown port is handed to the phone's serving function; the
// default one echoes it.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "usb_personality.h"
#include "zor/platform/file_watch.h"
#include "zor/platform/virtual_serial.h"

namespace zor::sim {

struct UsbPersonalityPhoneConfig {
  int index = 0;  // the device names' number
  std::string testPort = "COM7";
  std::string tracerPort = "COM8";
  // Called on the phone's thread with each block the tool sent and the port
  // it came on; not set: the block is echoed.
  std::function<void(platform::VirtualSerialPort& port, const std::string& bytes)> serve;
};

class UsbPersonalityPhone {
 public:
  explicit UsbPersonalityPhone(UsbPersonalityPhoneConfig config);
  ~UsbPersonalityPhone();
  UsbPersonalityPhone(const UsbPersonalityPhone&) = delete;
  UsbPersonalityPhone& operator=(const UsbPersonalityPhone&) = delete;

  // Shows the port of the current personality and starts following it;
  // 0 or an errno value.
  int start();
  void stop();

  linkswitch::PresentedPort presented() const;

 private:
  int present(linkswitch::PresentedPort port);
  void run();

  UsbPersonalityPhoneConfig config_;
  mutable std::mutex lock_;
  linkswitch::PresentedPort presented_ = linkswitch::PresentedPort::kNone;
  platform::VirtualSerialPort port_;  // phone thread only once started
  platform::FileWatch personalityWatch_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace zor::sim
