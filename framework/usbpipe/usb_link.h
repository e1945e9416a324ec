#pragma once
// One link of the USB link driver: the phone's port found in the serial
// device map and opened, a reader thread that hands every received block to
// the receive callback, a watch thread that follows the map as the phone
// comes and goes, and the registry driver context that switches the phone's
// USB personality for the link's mode.
//
// Threads: the watch thread starts at creation but searches only once the
// first mode export has run (the start signal); that export returns once the
// first search is over. The port is opened and closed
// by the watch thread and at destruction, under portLock_; the sender writes
// under the same lock; the reader reads without it and is joined before the
// port closes.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "registry_driver.h"
#include "zor/framework/usbpipe.h"
#include "zor/platform/file_watch.h"
#include "zor/platform/serial_port.h"

namespace zor::usbpipe {

inline constexpr const char* kModuleName = "usbpipe";
inline constexpr const char* kTestPortDevice = "\\Device\\psdfvyr";
inline constexpr const char* kTracerPortDevice = "\\Device\\psdftrce";
inline constexpr size_t kPortNameBytes = 8;

class UsbLink {
 public:
  UsbLink(int32_t id, const st_hml_LinkCallbacks& callbacks);
  ~UsbLink();

  // Starts the watch thread and opens the registry driver; 0 or
  // kUsbPipeRegistryDriverFailed.
  uint32_t start();
  // Ends both threads, closes the port and releases the registry driver;
  // 0 or kUsbPipeHandleNotClosed.
  uint32_t destroy();

  // Mode exports: keep the mode, let the watch thread search, apply it.
  uint32_t setMode(uint8_t mode, uint8_t freeParameter = 0);
  uint8_t mode() const { return mode_; }

  uint32_t send(double timeoutMs, const uint8_t* bytes, uint32_t count);

  bool portOpen();
  std::string registryError();

 private:
  void watch();
  bool searchAndOpen();
  bool phonePortListed();
  uint32_t closePort();
  void read();
  uint32_t applyMode();

  const int32_t id_;
  const st_hml_LinkCallbacks callbacks_;
  std::atomic<uint8_t> mode_{0};
  std::atomic<uint8_t> freeParameter_{0};

  std::mutex portLock_;
  platform::SerialPort port_;
  std::string portName_;
  std::thread reader_;
  std::atomic<bool> readerStop_{false};
  std::atomic<bool> readerRunning_{false};
  uint8_t inFrame_ = 0;  // reader thread only

  std::mutex startLock_;
  std::condition_variable startChanged_;
  bool started_ = false;
  bool firstSearchDone_ = false;
  bool stopping_ = false;
  platform::FileWatch mapWatch_;
  std::thread watcher_;

  std::mutex driverLock_;
  RegistryDriver driver_;
};

}  // namespace zor::usbpipe
