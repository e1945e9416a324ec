// usbpipe.so against a simulated phone whose ports follow the USB personality
// that the link's modes select through Linkswitch.so.
#include <gtest/gtest.h>

#include "usb_personality_phone.h"
#include "usbpipe_fixture.h"

namespace zor::test {
namespace {

using linkswitch::PresentedPort;

TEST_F(UsbPipeTest, APingReachesTheSimulatedPhoneOnItsTestAndThenItsTracerPort) {
  sim::UsbPersonalityPhone phone({});
  ASSERT_EQ(phone.start(), 0);
  EXPECT_EQ(phone.presented(), PresentedPort::kTestPort);  // a phone's default
  Reports& r = reports();

  int32_t link = -1;
  ASSERT_EQ(pipe_.create(nullptr, &link, &kRecordingCallbacks), 0u);
  EXPECT_EQ(pipe_.setMode(link, 1), 0u);
  ASSERT_TRUE(pipe_.sendWhenConnected(link, "ping"));
  EXPECT_TRUE(r.waitFor([&] { return r.received[link] == "ping"; }));

  // The tracer mode makes the phone swap its test port for its tracer port;
  // the driver follows it and reports the arrival once.
  EXPECT_EQ(pipe_.setMode(link, 5), 0u);
  EXPECT_TRUE(r.waitFor([&] { return r.linkEvents[link] == 1; }));
  EXPECT_EQ(phone.presented(), PresentedPort::kTracerPort);
  ASSERT_TRUE(pipe_.sendWhenConnected(link, "trace"));
  EXPECT_TRUE(r.waitFor([&] { return r.received[link] == "pingtrace"; }));

  // Back to a test mode: the test port again, one more arrival.
  EXPECT_EQ(pipe_.setMode(link, 3), 0u);
  EXPECT_TRUE(r.waitFor([&] { return r.linkEvents[link] == 2; }));
  ASSERT_TRUE(pipe_.sendWhenConnected(link, "!"));
  EXPECT_TRUE(r.waitFor([&] { return r.received[link] == "pingtrace!"; }));

  // Destroying the link leaves the phone with no port at all.
  EXPECT_EQ(pipe_.destroy(link), 0u);
  auto deadline = platform::Deadline::afterMs(10000);
  while (phone.presented() != PresentedPort::kNone && !deadline.expired()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(phone.presented(), PresentedPort::kNone);
  std::lock_guard guard(r.lock);
  EXPECT_EQ(r.linkEvents[link], 2);
}

}  // namespace
}  // namespace zor::test
