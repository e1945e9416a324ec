// The message link over usbpipe.so, end to end: modloader.so starts msglink.so
// and usbpipe.so from a mod file, exactly as a host does, and the link finds
// the simulated phone's test process on its USB test port in the serial
// device map.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "link_ping.h"
#include "temp_device_map.h"
#include "temp_dir.h"
#include "test_process_phone.h"
#include "zor/framework/modloader_api.h"
#include "zor/framework/msglink.h"
#include "zor/platform/deadline.h"
#include "zor/platform/dynlib.h"

namespace zor::test {
namespace {

constexpr uint32_t kUsbLink = 1;
constexpr uint32_t kVyrMode = 1;

class UsbLinkE2E : public ::testing::Test {
 protected:
  UsbLinkE2E() {
    writeFile(dir_.file("usb.mod"), "modloader.so\nmsglink.so\nusbpipe.so\n");
    if (!loader_.load(ZOR_MODLOADER_PATH)) throw std::runtime_error(loader_.lastError());
    auto init = loader_.function<InitFromModFileFn>("InitFromModFile");
    if (init(0, dir_.file("usb.mod").c_str()) != 0) throw std::runtime_error("no framework");
    auto resolve = loader_.function<GetModuleMethodFn>("GetModuleMethod");
    openComPort = reinterpret_cast<HML3_6OpenComPortFn>(resolve("msglink", "HML3_6OpenComPort"));
    closeLink = reinterpret_cast<HML3_1CloseFn>(resolve("msglink", "HML3_1Close"));
    getConfig = reinterpret_cast<HML3_2GetConfigFn>(resolve("msglink", "HML3_2GetConfig"));
    sendFrame = reinterpret_cast<HML1_1SendFrameFn>(resolve("msglink", "HML1_1SendFrame"));
    readFrame = reinterpret_cast<HML0_11ReadFrameFn>(resolve("msglink", "HML0_11ReadFrame"));
  }

  uint32_t ping(uint16_t value, uint16_t& echoed) {
    return pingOverLink(*layouts_, sendFrame, readFrame, value, echoed);
  }

  // A phone that comes back is opened again on the driver's own thread, so
  // the first sends may find no port yet.
  bool pingWhenConnected(uint16_t value) {
    auto deadline = platform::Deadline::afterMs(10000);
    while (!deadline.expired()) {
      uint16_t echoed = 0;
      if (ping(value, echoed) == 0) return echoed == value;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  static sim::TestProcessPhoneConfig usbPhone() {
    sim::TestProcessPhoneConfig config;
    config.portName = "COM21";
    config.deviceName = "\\Device\\psdfvyr0";
    config.definitionsDir = ZOR_INTERDEP_DIR;
    return config;
  }

  TempDeviceMap map_;
  TempDir dir_;
  platform::DynamicLibrary loader_;
  std::unique_ptr<sim::MessageLayouts> layouts_ = sim::loadDefinitionLayouts(ZOR_INTERDEP_DIR);
  HML3_6OpenComPortFn openComPort = nullptr;
  HML3_1CloseFn closeLink = nullptr;
  HML3_2GetConfigFn getConfig = nullptr;
  HML1_1SendFrameFn sendFrame = nullptr;
  HML0_11ReadFrameFn readFrame = nullptr;
};

TEST_F(UsbLinkE2E, APingCrossesUsbpipeToTheTestProcessAndSurvivesAReplug) {
  ASSERT_NE(layouts_, nullptr) << "the build's definition files cannot be read";
  sim::TestProcessPhone phone(usbPhone());
  ASSERT_EQ(phone.start(), 0);
  st_hml_PortName port{"USB"};  // not used: the driver finds the phone itself
  ASSERT_EQ(openComPort(port, kUsbLink, kVyrMode), 0u);
  // The phone was there: its port is open once the link is.
  uint16_t echoed = 0;
  EXPECT_EQ(ping(47606, echoed), 0u);
  EXPECT_EQ(echoed, 47606);
  st_hml_PublicContext* config = getConfig();
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->v_LinkState, 0);

  // The phone is pulled and plugged in again: the link follows it and the
  // message link hears of the arrival.
  phone.stop();
  ASSERT_EQ(phone.start(), 0);
  EXPECT_TRUE(pingWhenConnected(7));
  config = getConfig();
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->v_LinkState, 3);
  EXPECT_EQ(closeLink(), 0u);
  phone.stop();
}

}  // namespace
}  // namespace zor::test
