#pragma once
// usbpipe.so loaded from the program directory, a temporary serial device map
// (with the USB personality file beside it), and callbacks that record what
// the driver hands up.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "temp_device_map.h"
#include "zor/framework/usbpipe.h"
#include "zor/platform/dynlib.h"
#include "zor/platform/virtual_serial.h"

namespace zor::test {

// What the driver reported, per link id.
struct Reports {
  std::mutex lock;
  std::condition_variable changed;
  std::map<int32_t, std::string> received;
  std::map<int32_t, int> linkEvents;
  std::string wrongModule;

  // Waits up to 10 s for `done` (called under the lock).
  template <typename Fn>
  bool waitFor(Fn&& done) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(10), done);
  }
};
Reports& reports();
extern const st_hml_LinkCallbacks kRecordingCallbacks;

struct UsbPipe {
  explicit UsbPipe(const std::string& path = ZOR_USBPIPE_PATH);

  platform::DynamicLibrary library;
  decltype(&GetPublicContextSize) publicContextSize;
  decltype(&Create) create;
  decltype(&Destroy) destroy;
  decltype(&GetConfig) getConfig;
  decltype(&GetDefaultConfig) getDefaultConfig;
  decltype(&SetConfig) setConfig;
  decltype(&SendBuffer) send;
  decltype(&IOCtl) ioctl;
  decltype(&TxFrameFlowControl) txFlowControl;
  decltype(&RxFrameFlowControl) rxFlowControl;
  decltype(&SetCustomerMode) modes[7];  // modes 0 to 6
  decltype(&SetFreeMode) setFreeMode;
  const char* (*registryError)(int32_t);

  uint32_t setMode(int32_t link, uint8_t mode) {
    return mode == 7 ? setFreeMode(link, 0, 0x42) : modes[mode](link);
  }
  // Sends `bytes` until the link has a port (up to 10 s): true once sent.
  bool sendWhenConnected(int32_t link, const std::string& bytes);
};

class UsbPipeTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A phone port in the map.
  platform::VirtualSerialPort& plug(const std::string& device, const std::string& port);
  // Up to `count` bytes the phone got on `port` within 5 s.
  std::string phoneReads(platform::VirtualSerialPort& port, size_t count);

  TempDeviceMap map_;
  UsbPipe pipe_;
  std::map<std::string, platform::VirtualSerialPort> ports_;
};

}  // namespace zor::test
