// The simulated NXP5209 phone on its one line as a station meets it around a
// download with its NV data kept: the wake-up exchange, then its test process
// on the message link (ping, sections read and written through the build's
// own framework), then the boot ROM again; and the download's erase.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "comm/modem_frames.h"
#include "nv_phone.h"
#include "station_framework.h"
#include "zor/framework/paramdata.h"
#include "zor/platform/serial_port.h"

namespace zor::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Opens the phone's port as the station's worker does.
platform::SerialPort openPort(const std::string& name) {
  platform::SerialPort port;
  EXPECT_EQ(port.open(name, 115200, 8192, 8192), 0);
  return port;
}

void sendBootRomCommand(platform::SerialPort& port, uint8_t code) {
  uint8_t command[modem::kBootRomCommandSize];
  modem::buildBootRomCommand(command, code);
  ASSERT_EQ(port.write(command, sizeof command), 4);
}

// What the phone sends until `wanted` is in it (or two seconds pass).
std::string readUntil(platform::SerialPort& port, const std::string& wanted) {
  std::string text;
  const auto deadline = platform::Deadline::afterMs(2000);
  char block[80];
  while (text.find(wanted) == std::string::npos) {
    const int64_t n = port.readAvailable(block, sizeof block, deadline);
    if (n <= 0) break;
    text.append(block, static_cast<size_t>(n));
  }
  return text;
}

template <typename Fn>
Fn bound(const char* module, const char* function) {
  return StationFramework::instance().bind<Fn>(module, function);
}

TEST(Nxp5209Wake, TheWokenPhoneServesItsSectionsOnTheSameLineThenTheBootRomAgain) {
  sim::Nxp5209NvConfig config;
  config.nv.seed = 3;
  StationFramework::instance();  // its device map before the phone's port
  NvPhone phone(config);
  {
    platform::SerialPort port = openPort(phone.portName());
    sendBootRomCommand(port, modem::kBootRomWake);
    const std::string asked = readUntil(port, "I");
    EXPECT_NE(asked.find("+UP"), std::string::npos) << asked;
    ASSERT_NE(asked.find('I'), std::string::npos) << asked;
    ASSERT_EQ(port.write("O", 1), 1);
    ASSERT_NE(readUntil(port, "O").find('O'), std::string::npos);
  }

  ASSERT_EQ(bound<HML3_6OpenComPortFn>("msglink", "HML3_6OpenComPort")(
                hmlPortName(phone.portName()), 0, 1),
            0u);
  EXPECT_EQ(bound<Dv11TransmissionPingFn>("testmain", "dv11_12TransmissionPing")(500, 47606), 0u);
  auto read = bound<Dva1SectionTransferFn>("paramdata", "dva1_11ReadAdjustedParameters");
  for (uint8_t section : {18, 19, 0}) {
    Bytes buffer(phone.section(section).size());
    EXPECT_EQ(read(5000, buffer.data(), section), 0u) << int(section);
    EXPECT_EQ(buffer, phone.section(section)) << int(section);
  }
  Bytes changed = phone.section(19);
  changed[20] ^= 0x5A;
  changed[0] = 0;
  for (size_t i = 1; i < changed.size(); ++i)
    changed[0] = static_cast<uint8_t>(changed[0] + changed[i]);
  EXPECT_EQ(bound<Dva1SectionTransferFn>("paramdata", "dva1_12WriteAdjustedParameters")(
                5000, changed.data(), 19),
            0u);
  EXPECT_EQ(bound<HML3_1CloseFn>("msglink", "HML3_1Close")(), 0u);
  EXPECT_EQ(phone.section(19), changed) << "written to the phone's flash";

  // The boot ROM has the line again: get mode, then the download's erase.
  platform::SerialPort port = openPort(phone.portName());
  sendBootRomCommand(port, modem::kBootRomGetMode);
  Bytes mode(modem::kBootRomModeAnswerSize);
  EXPECT_EQ(port.read(mode.data(), mode.size()), 5);
  EXPECT_EQ(mode, (Bytes{0xAA, 0x83, 0x05, 0x00, 0xD0}));
  uint8_t erase[modem::kShortFrameSize];
  modem::buildShortCommand(erase, modem::kCmdEraseFlash);
  ASSERT_EQ(port.write(erase, sizeof erase), 8);
  uint8_t answer = 0;
  EXPECT_EQ(port.read(&answer, 1), 1);
  for (const auto& [number, bytes] : phone.phone().nvSections())
    EXPECT_EQ(bytes, Bytes(bytes.size(), 0xFF)) << "section " << int(number) << " erased";
  EXPECT_EQ(phone.phone().snapshot().bootRomCommands(), (Bytes{0, 5}));
}

TEST(Nxp5209Wake, APhoneThatNeverWakesAnswersNothing) {
  sim::Nxp5209BootRomConfig bootRom;
  bootRom.answerWake = false;
  StationFramework::instance();
  NvPhone phone({}, bootRom);
  platform::SerialPort port = openPort(phone.portName());
  platform::SerialTimeouts quick;
  quick.readTotalConstantMs = 300;
  ASSERT_EQ(port.setTimeouts(quick), 0);
  sendBootRomCommand(port, modem::kBootRomWake);
  char text[80];
  EXPECT_EQ(port.read(text, sizeof text), 0);
  ASSERT_EQ(port.write("O", 1), 1);
  EXPECT_EQ(port.read(text, sizeof text), 0);
}

}  // namespace
}  // namespace zor::test
