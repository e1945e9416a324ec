#include "worker/port_byte.h"

#include <gtest/gtest.h>

namespace zor {
namespace {

TEST(PortByte, NameToByteAndBack) {
  struct Case {
    const char* name;
    uint8_t byte;
  } cases[] = {{"COM0", 0xD0},  {"COM5", 0xD5},    {"com47", 0xFF},
               {"COM48", 0x00}, {"(V)COM3", 0xD0}, {"COM", 0xD0}};
  for (const auto& c : cases) EXPECT_EQ(portByteOf(c.name), c.byte) << c.name;
  for (int number = 0; number <= 47; ++number) {
    const std::string name = "COM" + std::to_string(number);
    EXPECT_EQ(portNameOf(portByteOf(name)), name);
  }
  // Port 48 and above wrap to a byte below 0xD0, whose name no row has.
  EXPECT_EQ(portNameOf(portByteOf("COM48")), "COM-208");
}

}  // namespace
}  // namespace zor
