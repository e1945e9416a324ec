/*
 * Drives usbpipe.so directly through the UsbPipeTest fixture. Virtual serial ports are plugged
 * into the temporary device map under device names, links are created with the recording
 * callbacks, and a mode export decides which port, if any, the driver opens. The tests check which
 * port each mode serves, that no port is taken before a mode is set, that received bytes reach
 * only their own link, that unplug and replug produce one link event each, and the result codes of
 * the exports on bad input. They also check the USB personality each mode writes, create failing
 * with 9, create waiting on a named mutex, and the size of the link table.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "usb_personality.h"
#include "usbpipe_fixture.h"
#include "zor/platform/serial_port.h"
#include "zor/platform/sync.h"

namespace zor::test {
namespace {

namespace fs = std::filesystem;
using linkswitch::readPersonality;

// COM5 carries a different device name, so no mode ever opens it. Modes 0, 1 and 4 must reach the
// psdfvyr0 port and mode 5 the psdftrce0 port, and getConfig must report back the mode that was
// set.
TEST_F(UsbPipeTest, TheModeChoosesTheTestOrTheTracerPort) {
  plug("\\Device\\VQ_COM0", "COM5");  // not the phone's
  auto& test = plug("\\Device\\psdfvyr0", "COM7");
  auto& tracer = plug("\\Device\\psdftrce0", "COM8");

  struct Case {
    uint8_t mode;
    platform::VirtualSerialPort* port;
  };
  for (Case c : {Case{0, &test}, Case{1, &test}, Case{4, &test}, Case{5, &tracer}}) {
    SCOPED_TRACE(int(c.mode));
    int32_t link = -1;
    ASSERT_EQ(pipe_.create("COM1", &link, &kRecordingCallbacks), 0u);
    // The previous case's destroy freed slot 0, so each new create is given 0 again.
    EXPECT_EQ(link, 0);
    EXPECT_EQ(pipe_.setMode(link, c.mode), 0u);
    ASSERT_TRUE(pipe_.sendWhenConnected(link, "ping"));
    EXPECT_EQ(phoneReads(*c.port, 4), "ping");
    uint8_t mode = 0xFF;
    EXPECT_EQ(pipe_.getConfig(link, &mode), 0u);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(pipe_.destroy(link), 0u);
  }

  // Modes 6 and 7 take no port: a send fails in the write.
  for (uint8_t mode : {6, 7}) {
    int32_t link = -1;
    ASSERT_EQ(pipe_.create(nullptr, &link, &kRecordingCallbacks), 0u);
    EXPECT_EQ(pipe_.setMode(link, mode), 0u);
    // The pause gives the driver's search time to run. The send still fails because modes 6 and 7
    // select no port.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(pipe_.send(link, 100.0, reinterpret_cast<const uint8_t*>("x"), 1),
              uint32_t{kUsbPipeWriteFailed});
    EXPECT_EQ(pipe_.destroy(link), 0u);
  }
}

// After create alone, a send fails and a second SerialPort can still open COM7, so the driver has
// not taken the port. Only setMode(1) makes it connect.
TEST_F(UsbPipeTest, NoPortIsSearchedBeforeTheFirstModeExport) {
  auto& test = plug("\\Device\\psdfvyr0", "COM7");
  int32_t link = -1;
  ASSERT_EQ(pipe_.create(nullptr, &link, &kRecordingCallbacks), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(pipe_.send(link, 100.0, reinterpret_cast<const uint8_t*>("x"), 1),
            uint32_t{kUsbPipeWriteFailed});
  // The port is still free for anyone.
  platform::SerialPort other;
  EXPECT_EQ(other.open("COM7", 115200, 64, 64), 0);
  other.close();
  EXPECT_EQ(pipe_.setMode(link, 1), 0u);
  ASSERT_TRUE(pipe_.sendWhenConnected(link, "go"));
  EXPECT_EQ(phoneReads(test, 2), "go");
  EXPECT_EQ(pipe_.destroy(link), 0u);
}

TEST_F(UsbPipeTest, ReceivedBlocksReachTheReceiveCallback) {
  auto& test = plug("\\Device\\psdfvyr0", "COM7");
  int32_t first = -1, second = -1;
  ASSERT_EQ(pipe_.create(nullptr, &first, &kRecordingCallbacks), 0u);
  ASSERT_EQ(pipe_.create(nullptr, &second, &kRecordingCallbacks), 0u);
  // Both links are created with the same callbacks, but only the second gets a mode and therefore
  // a port.
  EXPECT_EQ(second, 1);
  EXPECT_EQ(pipe_.setMode(second, 1), 0u);
  ASSERT_TRUE(pipe_.sendWhenConnected(second, "?"));
  EXPECT_EQ(phoneReads(test, 1), "?");

  std::string frame("\xAA\x83\x02\x00\x02\x00\x79", 7);
  std::string expected;
  // 50 copies of the 7-byte frame, 350 bytes in all, must arrive at the second link's record whole
  // and in order.
  for (int i = 0; i < 50; ++i) expected += frame;
  ASSERT_EQ(test.writeAll(expected.data(), expected.size()), static_cast<int64_t>(expected.size()));
  Reports& r = reports();
  EXPECT_TRUE(r.waitFor([&] { return r.received[second].size() >= expected.size(); }));
  {
    std::lock_guard guard(r.lock);
    EXPECT_EQ(r.received[second], expected);
    // count is used rather than operator[] so that this check does not itself create an entry for
    // the first link.
    EXPECT_EQ(r.received.count(first), 0u);
  }
  EXPECT_EQ(pipe_.destroy(first), 0u);
  EXPECT_EQ(pipe_.destroy(second), 0u);
}

TEST_F(UsbPipeTest, UnplugClosesThePortAndReplugReopensItWithOneLinkEvent) {
  auto* test = &plug("\\Device\\psdfvyr0", "COM7");
  int32_t link = -1;
  ASSERT_EQ(pipe_.create(nullptr, &link, &kRecordingCallbacks), 0u);
  EXPECT_EQ(pipe_.setMode(link, 2), 0u);
  ASSERT_TRUE(pipe_.sendWhenConnected(link, "a"));
  EXPECT_EQ(phoneReads(*test, 1), "a");
  Reports& r = reports();

  // Each round unplugs the port and plugs it again under the same names, so the running event
  // count must equal the round number. The reply carries the round number, so find can only match
  // the reply sent in this round.
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    test->unplug();
    // Plugged again under the same name: the driver closes the dead port and
    // opens the new one, and says so once.
    test = &plug("\\Device\\psdfvyr0", "COM7");
    EXPECT_TRUE(r.waitFor([&] { return r.linkEvents[link] == round; }));
    ASSERT_TRUE(pipe_.sendWhenConnected(link, "b"));
    EXPECT_EQ(phoneReads(*test, 1), "b");
    const std::string back = "reply" + std::to_string(round);
    test->writeAll(back.data(), back.size());
    EXPECT_TRUE(r.waitFor([&] { return r.received[link].find(back) != std::string::npos; }));
  }
  // A phone that stays away: the port is closed and no event comes.
  test->unplug();
  // Plugging another device changes the map, so the driver searches again. It finds no phone port,
  // so the send fails and the event count stays at 3.
  platform::VirtualSerialPort other;
  ASSERT_EQ(other.plug("\\Device\\VQ_COM1", "COM9"), 0);  // another map change
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(pipe_.send(link, 100.0, reinterpret_cast<const uint8_t*>("x"), 1),
            uint32_t{kUsbPipeWriteFailed});
  {
    std::lock_guard guard(r.lock);
    EXPECT_EQ(r.linkEvents[link], 3);
  }
  EXPECT_EQ(pipe_.destroy(link), 0u);
}

TEST_F(UsbPipeTest, APhoneArrivingAfterTheLinkStartsIsOpenedWithALinkEvent) {
  int32_t link = -1;
  ASSERT_EQ(pipe_.create(nullptr, &link, &kRecordingCallbacks), 0u);
  // The mode is set before any port exists. The test port plugged first must be passed over, and
  // the tracer port's arrival must give exactly one event.
  EXPECT_EQ(pipe_.setMode(link, 5), 0u);
  plug("\\Device\\psdfvyr0", "COM7");  // the test port does not serve mode 5
  auto& tracer = plug("\\Device\\psdftrce0", "COM8");
  Reports& r = reports();
  EXPECT_TRUE(r.waitFor([&] { return r.linkEvents[link] == 1; }));
  ASSERT_TRUE(pipe_.sendWhenConnected(link, "t"));
  EXPECT_EQ(phoneReads(tracer, 1), "t");
  EXPECT_EQ(pipe_.destroy(link), 0u);
}

TEST_F(UsbPipeTest, SendResults) {
  auto& test = plug("\\Device\\psdfvyr0", "COM7");
  int32_t link = -1;
  ASSERT_EQ(pipe_.create(nullptr, &link, &kRecordingCallbacks), 0u);
  const uint8_t byte = 1;
  // A zero count, a null buffer, link 7 (never created) and link -1 all give the invalid-send
  // code. A valid link with no mode yet gives write-failed instead.
  EXPECT_EQ(pipe_.send(link, 100.0, &byte, 0), uint32_t{kUsbPipeSendInvalid});
  EXPECT_EQ(pipe_.send(link, 100.0, nullptr, 1), uint32_t{kUsbPipeSendInvalid});
  EXPECT_EQ(pipe_.send(7, 100.0, &byte, 1), uint32_t{kUsbPipeSendInvalid});
  EXPECT_EQ(pipe_.send(-1, 100.0, &byte, 1), uint32_t{kUsbPipeSendInvalid});
  EXPECT_EQ(pipe_.send(link, 100.0, &byte, 1), uint32_t{kUsbPipeWriteFailed});  // no port yet

  EXPECT_EQ(pipe_.setMode(link, 1), 0u);
  ASSERT_TRUE(pipe_.sendWhenConnected(link, "x"));
  // The phone reads nothing: a big block cannot get out before its time-out.
  std::vector<uint8_t> big(1 << 20, 0x55);
  EXPECT_EQ(pipe_.send(link, 50.0, big.data(), static_cast<uint32_t>(big.size())),
            uint32_t{kUsbPipeTimeout});
  EXPECT_EQ(pipe_.send(link, -5.0, big.data(), static_cast<uint32_t>(big.size())),
            uint32_t{kUsbPipeTimeout});
  test.unplug();
  EXPECT_EQ(pipe_.send(link, 100.0, &byte, 1), uint32_t{kUsbPipeWriteFailed});
  EXPECT_EQ(pipe_.destroy(link), 0u);
}

TEST_F(UsbPipeTest, InvalidLinksGiveEachExportsCode) {
  uint8_t context = 0;
  EXPECT_EQ(pipe_.publicContextSize(), 1u);
  // With nothing created yet, 0 and 253 are empty slots, while -1, 254 and 1000 lie outside the
  // 254-entry table; each export gives its own code in both cases.
  for (int32_t id : {-1, 0, 253, 254, 1000}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(pipe_.destroy(id), uint32_t{kUsbPipeDestroyInvalidLink});
    EXPECT_EQ(pipe_.getConfig(id, &context), uint32_t{kUsbPipeGetConfigInvalidLink});
    EXPECT_EQ(pipe_.setConfig(id, &context), uint32_t{kUsbPipeSetConfigInvalidLink});
    EXPECT_EQ(pipe_.getDefaultConfig(id, &context), uint32_t{kUsbPipeGetDefaultConfigInvalidLink});
  }
  const uint32_t codes[8] = {0x01030B04, 0x01030C04, 0x01030D04, 0x01030E04,
                             0x01030F04, 0x01031004, 0x01031004, 0x01031204};
  for (uint8_t mode = 0; mode < 8; ++mode) {
    // The result is the table entry ORed with the link id. For example, mode 2 on link 200 gives
    // 0x01030D04 | 0xC8 = 0x01030DCC.
    EXPECT_EQ(pipe_.setMode(3, mode), codes[mode] | 3) << int(mode);
    EXPECT_EQ(pipe_.setMode(200, mode), codes[mode] | 200) << int(mode);
  }

  int32_t link = -1;
  ASSERT_EQ(pipe_.create(nullptr, &link, nullptr), 0u);
  // Presetting 9 makes it visible that getDefaultConfig wrote 0. After setFreeMode, getConfig
  // reports 7, the mode number that setMode maps to setFreeMode.
  context = 9;
  EXPECT_EQ(pipe_.getDefaultConfig(link, &context), 0u);
  EXPECT_EQ(context, 0);
  EXPECT_EQ(pipe_.setConfig(link, &context), 0u);
  EXPECT_EQ(pipe_.ioctl(link, 1, 2), 0u);
  EXPECT_EQ(pipe_.txFlowControl(link), 0u);
  pipe_.rxFlowControl(link);
  EXPECT_EQ(pipe_.setFreeMode(link, 0, 9), 0u);
  EXPECT_EQ(pipe_.getConfig(link, &context), 0u);
  EXPECT_EQ(context, 7);
  EXPECT_EQ(pipe_.destroy(link), 0u);
  // The slot was freed by the first destroy, so a second destroy of the same id is treated like
  // any empty slot.
  EXPECT_EQ(pipe_.destroy(link), uint32_t{kUsbPipeDestroyInvalidLink});
}

TEST_F(UsbPipeTest, ModesSelectThePhonesUsbPersonality) {
  int32_t link = -1;
  ASSERT_EQ(pipe_.create(nullptr, &link, nullptr), 0u);
  // No mode export has been called yet, so these are the values written by create alone.
  auto personality = readPersonality();  // mode 0 at creation
  EXPECT_EQ(personality.configuration, 3u);
  EXPECT_EQ(personality.vendorData[0], 0x80);

  EXPECT_EQ(pipe_.setMode(link, 3), 0u);
  personality = readPersonality();
  EXPECT_EQ(personality.configuration, 3u);
  EXPECT_EQ(personality.vendorData[0], 0x83);
  EXPECT_EQ(personality.vendorData[1], 0x00);
  EXPECT_EQ(linkswitch::presentedPort(personality), linkswitch::PresentedPort::kTestPort);

  // Tracer: the test entry loses its selection bit and keeps its scenario.
  EXPECT_EQ(pipe_.setMode(link, 5), 0u);
  personality = readPersonality();
  EXPECT_EQ(personality.configuration, 2u);
  EXPECT_EQ(personality.vendorData[0], 0x03);
  EXPECT_EQ(personality.vendorData[1], 0x80);
  EXPECT_EQ(linkswitch::presentedPort(personality), linkswitch::PresentedPort::kTracerPort);

  EXPECT_EQ(pipe_.setMode(link, 7), 0u);
  personality = readPersonality();
  EXPECT_EQ(personality.configuration, 3u);
  EXPECT_EQ(personality.vendorData[0], 0x87);
  EXPECT_EQ(personality.vendorData[1], 0x00);

  // Destroying applies configuration 1 and deselects the entry.
  EXPECT_EQ(pipe_.destroy(link), 0u);
  personality = readPersonality();
  EXPECT_EQ(personality.configuration, 1u);
  EXPECT_EQ(personality.vendorData[0], 0x07);
  EXPECT_EQ(linkswitch::presentedPort(personality), linkswitch::PresentedPort::kNone);
}

TEST_F(UsbPipeTest, ARegistryDriverThatCannotOpenFailsCreateWithNine) {
  TempDir elsewhere;
  // ZOR_LINKSWITCH points into a directory that does not exist. create answers 9 and leaves the
  // output id at -1.
  ScopedEnv personality("ZOR_LINKSWITCH", elsewhere.file("missing/linkswitch"));
  int32_t link = -1;
  EXPECT_EQ(pipe_.create(nullptr, &link, nullptr), 9u);
  EXPECT_EQ(link, -1);
  // The slot was given back.
  fs::create_directory(elsewhere.file("missing"));
  // Once the directory exists, create succeeds and is given slot 0. This shows the failed create
  // did not keep that slot.
  ASSERT_EQ(pipe_.create(nullptr, &link, nullptr), 0u);
  EXPECT_EQ(link, 0);
  EXPECT_EQ(pipe_.destroy(link), 0u);
}

TEST_F(UsbPipeTest, AMissingLinkswitchLibraryFailsCreateWithNine) {
  // The threadsafe style runs the statement in a freshly started child. The child exits with 0
  // only when create answered 9, and its stderr must contain "result 9".
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A copy of the driver alone in a folder, run in a fresh process so that no
  // Linkswitch.so is loaded already.
  EXPECT_EXIT(
      {
        TempDir lonely;
        fs::copy_file(ZOR_USBPIPE_PATH, lonely.file("usbpipe.so"));
        UsbPipe alone(lonely.file("usbpipe.so"));
        int32_t link = -1;
        uint32_t result = alone.create(nullptr, &link, nullptr);
        std::fprintf(stderr, "result %u: %s\n", result, alone.registryError(0));
        std::exit(result == 9 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "result 9");
}

TEST_F(UsbPipeTest, CreateWaitsForTheInstanceMutex) {
  platform::NamedMutex held;
  ASSERT_TRUE(held.open("VYR_InstanceMutex"));
  // The test holds the named mutex, so create on the other thread must still be blocked after 100
  // ms and finish only after unlock.
  ASSERT_TRUE(held.lockMs(5000));
  std::atomic<bool> created{false};
  int32_t link = -1;
  std::thread creator([&] {
    EXPECT_EQ(pipe_.create(nullptr, &link, nullptr), 0u);
    created = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(created);
  held.unlock();
  creator.join();
  EXPECT_TRUE(created);
  EXPECT_EQ(pipe_.destroy(link), 0u);
}

TEST_F(UsbPipeTest, TheTableHoldsTwoHundredFiftyFourLinks) {
  std::vector<int32_t> links;
  for (int i = 0; i < kUsbPipeLinkCount; ++i) {
    int32_t link = -1;
    ASSERT_EQ(pipe_.create(nullptr, &link, nullptr), 0u) << i;
    links.push_back(link);
  }
  int32_t extra = -1;
  // With every slot taken, create fails. Freeing slot 17 leaves it as the only free slot, so the
  // next create must return 17.
  EXPECT_EQ(pipe_.create(nullptr, &extra, nullptr), uint32_t{kUsbPipeNoFreeLink});
  EXPECT_EQ(pipe_.destroy(17), 0u);
  EXPECT_EQ(pipe_.create(nullptr, &extra, nullptr), 0u);
  EXPECT_EQ(extra, 17);
  for (int32_t link : links) EXPECT_EQ(pipe_.destroy(link), 0u);
}

}  // namespace
}  // namespace zor::test
