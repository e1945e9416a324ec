/*
 * Checks parseDevmapConfig, which returns either a DevmapConfig or a ConfigError. The config is
 * read line by line, where "#" starts a comment and blank lines are skipped. A base rule sets a
 * number, phone rules match USB ids, an interface and a role, and port rules tie a port path to a
 * COM number. Ids are stored in lowercase, a hex interface of "*" becomes -1, and port numbers
 * accept "COMn" in any case or a bare number. Errors name the first bad line and refuse a COM
 * number or a path that is given twice.
 */
#include "devmap_config.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace zor::devmap {
namespace {

TEST(DevmapConfig, ReadsRulesCommentsAndDefaults) {
  // The input mixes cases: a trailing comment after base, mixed-case ids, an interface "0A" read
  // as hex 10, a "*" interface, a tab indent, a lowercase "com12" and a bare "7".
  auto parsed = parseDevmapConfig(
      "# a station with two sockets\n"
      "\n"
      "base 40   # unconfigured devices from COM41\n"
      "phone 1A2B:00Cd 0 modem\n"
      "phone 1a2b:00cd 0A test\n"
      "phone 1a2b:00ce * tracer\n"
      "\tport pci-0000:00:14.0-usb-0:1.2:1.0  COM5\n"
      "port pci-0000:00:14.0-usb-0:1.3:1.0 com12\n"
      "port platform-serial8250 7\n");
  ASSERT_TRUE(std::holds_alternative<DevmapConfig>(parsed))
      << std::get<ConfigError>(parsed).message;
  const auto& config = std::get<DevmapConfig>(parsed);
  EXPECT_EQ(config.base, 40);
  ASSERT_EQ(config.phones.size(), 3u);
  EXPECT_EQ(config.phones[0].vendorId, "1a2b");
  EXPECT_EQ(config.phones[0].productId, "00cd");
  EXPECT_EQ(config.phones[0].interfaceNumber, 0);
  EXPECT_EQ(config.phones[1].interfaceNumber, 10);
  EXPECT_EQ(config.phones[1].role, PortRole::kTest);
  EXPECT_EQ(config.phones[2].interfaceNumber, -1);
  EXPECT_EQ(config.phones[2].role, PortRole::kTracer);
  ASSERT_EQ(config.ports.size(), 3u);
  EXPECT_EQ(config.ports[0].portPath, "pci-0000:00:14.0-usb-0:1.2:1.0");
  EXPECT_EQ(config.ports[0].number, 5);
  EXPECT_EQ(config.ports[1].number, 12);
  EXPECT_EQ(config.ports[2].number, 7);

  // Empty text is valid, and base then keeps its default of 2.
  auto empty = parseDevmapConfig("");
  ASSERT_TRUE(std::holds_alternative<DevmapConfig>(empty));
  EXPECT_EQ(std::get<DevmapConfig>(empty).base, 2);
}

TEST(DevmapConfig, RefusesABadLineWithItsNumber) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"bogus 1\n", "line 1: unknown rule bogus"},
      {"# ok\nbase\n", "line 2: base takes one number"},
      {"base 255\n", "line 1: base must be a number from 0 to 254"},
      {"base -1\n", "line 1: base must be"},
      {"phone 1a2b:00c 0 modem\n", "line 1: USB ids must read VVVV:PPPP in hex"},
      {"phone 1a2b 0 modem\n", "line 1: USB ids must read"},
      {"phone 1a2b:00cd x modem\n", "line 1: interface must be a hex number or *"},
      {"phone 1a2b:00cd 0 modem extra\n", "line 1: phone takes"},
      {"phone 1a2b:00cd 0 debug\n", "line 1: role must be modem, test or tracer"},
      {"port usb-0:1.2:1.0\n", "line 1: port takes PATH COMn"},
      {"port usb-0:1.2:1.0 COM0\n", "line 1: port number must be COM1 to COM255"},
      {"port usb-0:1.2:1.0 COM256\n", "line 1: port number must be"},
      {"port usb-0:1.2:1.0 COMx\n", "line 1: port number must be"},
      // Two sockets with one number, and one socket with two numbers.
      {"port usb-0:1.2:1.0 COM5\n\nport usb-0:1.3:1.0 COM5\n",
       "line 3: COM5 is already given on line 1"},
      {"port usb-0:1.2:1.0 COM5\nport usb-0:1.2:1.0 COM6\n",
       "line 2: usb-0:1.2:1.0 is already given on line 1"},
  };
  for (const auto& c : cases) {
    auto parsed = parseDevmapConfig(c.text);
    ASSERT_TRUE(std::holds_alternative<ConfigError>(parsed)) << c.text;
    // rfind with position 0 matches only at the start, so each expected message is a prefix of the
    // real one.
    EXPECT_EQ(std::get<ConfigError>(parsed).message.rfind(c.message, 0), 0u)
        << c.text << " gave " << std::get<ConfigError>(parsed).message;
  }
}

TEST(DevmapConfig, TheShippedSampleIsAccepted) {
  // ZOR_PACKAGING_DIR is a compile-time string that is pasted before the file name.
  auto parsed = parseDevmapConfig(test::readFile(ZOR_PACKAGING_DIR "/devmap.conf"));
  ASSERT_TRUE(std::holds_alternative<DevmapConfig>(parsed))
      << std::get<ConfigError>(parsed).message;
  // Uncommented, its example lines are accepted too.
  std::string examples = test::readFile(ZOR_PACKAGING_DIR "/devmap.conf");
  // Deletes the "#" right after a newline wherever "p" follows, which uncomments lines starting
  // "#phone" or "#port". The search resumes at the same newline, which now begins "\np" and so
  // does not match again. A sample whose first line is "#p" would stay commented, because no
  // newline precedes it.
  for (size_t at = 0; (at = examples.find("\n#p", at)) != std::string::npos;) {
    examples.erase(at + 1, 1);
  }
  auto uncommented = parseDevmapConfig(examples);
  ASSERT_TRUE(std::holds_alternative<DevmapConfig>(uncommented))
      << std::get<ConfigError>(uncommented).message;
  // The uncommented sample must yield four port rules and three phone rules.
  EXPECT_EQ(std::get<DevmapConfig>(uncommented).ports.size(), 4u);
  EXPECT_EQ(std::get<DevmapConfig>(uncommented).phones.size(), 3u);
}

}  // namespace
}  // namespace zor::devmap
