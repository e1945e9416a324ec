#pragma once
// A simulated NXP5209 phone with its NV side on a pseudo-terminal of a
// temporary device map: the boot ROM and USB loader on one port, its
// calibration reachable through the NV link and, once woken, the message link.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "nxp5209_nv_side.h"
#include "temp_device_map.h"
#include "usb_loader_phone.h"

namespace zor::test {

class NvPhone {
 public:
  explicit NvPhone(sim::Nxp5209NvConfig nv = {}, sim::Nxp5209BootRomConfig bootRom = {}) {
    static std::atomic<int> nextPort{70};
    portName_ = "COM" + std::to_string(nextPort++);
    nv.definitionsDir = ZOR_INTERDEP_DIR;
    sim::UsbLoaderPhoneConfig config;
    config.loader.nxp5209BootRom = true;
    config.loader.bootRom = bootRom;
    config.nvSide = sim::Nxp5209NvSide::create(nv);
    EXPECT_TRUE(config.nvSide != nullptr);
    platform::VirtualSerialPort port;
    EXPECT_EQ(port.plug("\\Device\\VQ_" + portName_, portName_), 0);
    phone_ = std::make_unique<sim::UsbLoaderPhone>(std::move(port), config);
    phone_->start();
  }

  const std::string& portName() const { return portName_; }
  sim::UsbLoaderPhone& phone() { return *phone_; }
  std::vector<uint8_t> section(uint8_t number) const { return phone_->nvSections().at(number); }

 private:
  std::string portName_;
  std::unique_ptr<sim::UsbLoaderPhone> phone_;
};

}  // namespace zor::test
