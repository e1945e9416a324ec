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
// configuration 3, the tracer port under configuration 2, none under 1. The
// configuration alone decides: the driver clears and sets the vendor-data
// selection bits one call at a time, and a phone that re-enumerated at each
// of those steps would drop its port in the middle of every mode change.
PresentedPort presentedPort(const UsbPersonality& personality);

}  // namespace zor::linkswitch
