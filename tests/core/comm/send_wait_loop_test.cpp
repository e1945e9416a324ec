// The send-and-wait loop both sessions share, over bytes in memory: how many
// times a frame goes out, and what each answer rule makes of a byte.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <vector>

#include "comm/boot_session.h"
#include "comm/modem_session.h"

namespace zor {
namespace {

// Answers each write with the next scripted answer: a byte, silence
// (nullopt) or, past the script's end, silence.
class ScriptedTransport : public Transport {
 public:
  explicit ScriptedTransport(std::vector<std::optional<uint8_t>> answers)
      : answers_(answers.begin(), answers.end()) {}

  int64_t write(const void*, size_t count) override {
    ++writes;
    if (failWrites) return -1;
    if (!answers_.empty()) {
      pending_ = answers_.front();
      answers_.pop_front();
    } else {
      pending_.reset();
    }
    return static_cast<int64_t>(count);
  }
  int64_t read(void* buffer, size_t count, uint32_t timeoutMs) override {
    lastTimeoutMs = timeoutMs;
    if (!pending_ || count == 0) return 0;
    *static_cast<uint8_t*>(buffer) = *pending_;
    pending_.reset();
    return 1;
  }
  void reportSilence() override { ++silences; }

  int writes = 0;
  int silences = 0;
  uint32_t lastTimeoutMs = 0;
  bool failWrites = false;

 private:
  std::deque<std::optional<uint8_t>> answers_;
  std::optional<uint8_t> pending_;
};

constexpr uint8_t kFrame[] = {1, 2, 3};

TEST(SendWaitLoop, BootRuleRetriesNakUnknownAndSilenceThreeTimesAFrame) {
  struct Case {
    const char* name;
    std::vector<std::optional<uint8_t>> answers;
    bool done;
    int writes;
  } cases[] = {
      {"ack at once", {0xAA}, true, 1},
      {"nak, unknown, then ack", {0x55, 0x17, 0xAA}, true, 3},
      {"silence then ack", {std::nullopt, 0xAA}, true, 2},
      {"three naks fail", {0x55, 0x55, 0x55, 0xAA}, false, 3},
  };
  for (const auto& c : cases) {
    ScriptedTransport transport(c.answers);
    BootSession session(transport, [] { return true; });
    const auto result = session.sendFrameWaitAnswer(kFrame, BootSession::kFrameAttempts);
    EXPECT_EQ(result.done, c.done) << c.name;
    EXPECT_EQ(transport.writes, c.writes) << c.name;
  }
}

TEST(SendWaitLoop, UnlimitedAttemptsGoOnUntilAnsweredAndStopWhenStopped) {
  ScriptedTransport transport({std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0xAA});
  BootSession session(transport, [] { return true; });
  EXPECT_TRUE(session.sendHeader(1, 10, 0, true));
  EXPECT_EQ(transport.writes, 5);
  EXPECT_EQ(transport.silences, 4);
  // The first frame waits a second at a time; the wait is back to normal after.
  EXPECT_EQ(transport.lastTimeoutMs, BootSession::kFirstFrameTimeoutMs);
  EXPECT_FALSE(session.sendData(1, 1));  // the script has ended: silence
  EXPECT_EQ(transport.lastTimeoutMs, BootSession::kAnswerTimeoutMs);

  int asked = 0;
  ScriptedTransport silent({});
  BootSession stopping(silent, [&asked] { return ++asked <= 7; });
  EXPECT_FALSE(stopping.sendHeader(1, 10, 0, true));
  EXPECT_EQ(silent.writes, 7);
}

TEST(SendWaitLoop, ModemRuleFailsAtOnceOnAnErrorAndPassesThePortByteOn) {
  std::vector<uint8_t> portBytes;
  auto session = [&portBytes](ScriptedTransport& transport) {
    return std::make_unique<ModemSession>(
        transport, [] { return true; }, [&portBytes](uint8_t b) { portBytes.push_back(b); });
  };
  ScriptedTransport failing({3, 0xAA});  // unknown command: no second try
  EXPECT_FALSE(session(failing)->send(kFrame));
  EXPECT_EQ(failing.writes, 1);

  ScriptedTransport retried({0, 2, 0xD7});  // check error, incomplete frame, port byte
  EXPECT_TRUE(session(retried)->send(kFrame));
  EXPECT_EQ(retried.writes, 3);
  EXPECT_EQ(portBytes, std::vector<uint8_t>{0xD7});

  ScriptedTransport broken({0xAA});
  broken.failWrites = true;
  EXPECT_FALSE(session(broken)->send(kFrame));
  EXPECT_EQ(broken.writes, 1);
}

}  // namespace
}  // namespace zor
