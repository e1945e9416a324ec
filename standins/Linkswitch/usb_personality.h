#pragma once
// The USB personality the registry driver selected, kept in a small text file
// where a simulated phone can see it: $ZOR_LINKSWITCH, else "linkswitch"
// beside the serial device map. A missing or unreadable file is the phone's
// default personality (the test port).
//
//   configuration 3
//   vendor0 0x80
//   vendor1 0x00
//   scenario 0
#include <cstdint>
#include <string>

namespace zor::linkswitch {

struct UsbPersonality {
  uint32_t configuration = 3;
  uint8_t vendorData[2] = {0x80, 0x00};
  uint8_t scenario = 0;
};

enum class PresentedPort { kNone, kTestPort, kTracerPort };

std::string personalityPath();
UsbPersonality readPersonality();
// Replaces the file as a whole (new file, then rename). 0 or an errno value.
int writePersonality(const UsbPersonality& personality);

// The port a phone with this personality shows: the test port under
// configuration 3 with entry 0 selected, the tracer port under configuration
// 2 with entry 1 selected, none otherwise.
PresentedPort presentedPort(const UsbPersonality& personality);

}  // namespace zor::linkswitch
