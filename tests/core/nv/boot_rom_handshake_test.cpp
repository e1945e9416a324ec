// The station's side of the boot ROM's power-on and wake handshakes against
// a scripted boot ROM on a virtual serial port.
#include "nv/boot_rom_handshake.h"

#include <gtest/gtest.h>

#include <vector>

#include "boot_rom_phone.h"

namespace zor::test {
namespace {

// Short timings give 1.5 s to power on, with reads taken in 100 ms slices.
constexpr nv::HandshakeTimings kShort{.powerOnMs = 1500, .readSliceMs = 100};

// progress collects each reported value, and the running hook always answers true, so no handshake
// is cancelled.
struct Heard {
  std::vector<uint16_t> progress;
  nv::HandshakeHooks hooks() {
    return {[this](uint16_t value) { progress.push_back(value); }, [] { return true; }};
  }
};

TEST(BootRomHandshake, PowerOnWaitsForUpAcrossReads) {
  BootRomPhone phone("COM31", BootRomPhone::Kind::kOff);
  Heard heard;
  EXPECT_TRUE(nv::powerOn("COM31", heard.hooks(), kShort));
  // A phone that powers on reports 0xFF52 and then 0xFF5A.
  EXPECT_EQ(heard.progress, (std::vector<uint16_t>{0xFF52, 0xFF5A}));
  EXPECT_GE(phone.spaces(), 1) << "a space after each read without the mark";
}

TEST(BootRomHandshake, WakeAnswersIWithO) {
  BootRomPhone phone("COM32", BootRomPhone::Kind::kOn);
  Heard heard;
  EXPECT_TRUE(nv::wakeHandshake("COM32", 1000, heard.hooks(), kShort));
  // A phone that is already on needs one wake command, and waking reports no progress.
  EXPECT_EQ(phone.wakes(), 1);
  EXPECT_TRUE(heard.progress.empty());
}

TEST(BootRomHandshake, ASilentPhoneFailsAfterThreeAttempts) {
  BootRomPhone phone("COM33", BootRomPhone::Kind::kSilent);
  Heard heard;
  EXPECT_FALSE(nv::wakeHandshake("COM33", 400, heard.hooks(), kShort));
  EXPECT_FALSE(nv::powerOn("COM33", heard.hooks(), {.powerOnMs = 300, .readSliceMs = 100}));
  // Only powerOn reported progress; a failed power-on ends at 0xFF59 after 0xFF52 and 0xFF57.
  EXPECT_EQ(heard.progress, (std::vector<uint16_t>{0xFF52, 0xFF57, 0xFF59}));
  // No BootRomPhone is plugged at COM34, so the handshake cannot open its port.
  EXPECT_FALSE(nv::wakeHandshake("COM34", 400, heard.hooks(), kShort)) << "no such port";
}

}  // namespace
}  // namespace zor::test
