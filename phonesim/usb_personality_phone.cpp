/*
 * Simulates a phone whose one virtual serial port follows the personality file. start() shows the
 * current personality's port and launches a thread. Every few milliseconds that thread re-reads
 * the personality when the watch reports a change, then drains what the tool sent, handing each
 * block to the serve function or echoing it. presented_ is guarded by lock_ for presented().
 */
#include "usb_personality_phone.h"

#include <utility>

namespace zor::sim {

namespace {

// The phone checks its line this often while it waits for a personality change.
constexpr int64_t kServeRoundMs = 5;

}  // namespace

UsbPersonalityPhone::UsbPersonalityPhone(UsbPersonalityPhoneConfig config)
    : config_(std::move(config)) {}

UsbPersonalityPhone::~UsbPersonalityPhone() {
  stop();
}

int UsbPersonalityPhone::start() {
  // Stopping first lets a second start() join the earlier thread and unplug its port before
  // anything begins again.
  stop();
  stopping_ = false;
  if (int error = personalityWatch_.start(linkswitch::personalityPath()); error != 0) return error;
  if (int error = present(linkswitch::presentedPort(linkswitch::readPersonality())); error != 0) {
    return error;
  }
  thread_ = std::thread([this] { run(); });
  return 0;
}

void UsbPersonalityPhone::stop() {
  stopping_ = true;
  personalityWatch_.wake();
  // The thread is joined before personalityWatch_.stop(), since the watch must not be stopped
  // while another thread waits on it.
  if (thread_.joinable()) thread_.join();
  personalityWatch_.stop();
  port_.unplug();
  std::lock_guard guard(lock_);
  presented_ = linkswitch::PresentedPort::kNone;
}

linkswitch::PresentedPort UsbPersonalityPhone::presented() const {
  std::lock_guard guard(lock_);
  return presented_;
}

int UsbPersonalityPhone::present(linkswitch::PresentedPort port) {
  {
    std::lock_guard guard(lock_);
    // A repeated kNone is skipped, but a repeated port that is not plugged (e.g. an earlier plug
    // failed) is plugged again.
    if (port == presented_ && (port == linkswitch::PresentedPort::kNone || port_.isPlugged())) {
      return 0;
    }
    presented_ = port;
  }
  // The phone re-enumerates: the old port goes before the new one comes.
  port_.unplug();
  const std::string n = std::to_string(config_.index);
  switch (port) {
    case linkswitch::PresentedPort::kTestPort:
      return port_.plug("\\Device\\psdfvyr" + n, config_.testPort);
    case linkswitch::PresentedPort::kTracerPort:
      return port_.plug("\\Device\\psdftrce" + n, config_.tracerPort);
    case linkswitch::PresentedPort::kNone:
      break;
  }
  return 0;
}

void UsbPersonalityPhone::run() {
  char buffer[4096];
  while (!stopping_) {
    auto event = personalityWatch_.wait(platform::Deadline::afterMs(kServeRoundMs));
    if (stopping_) return;
    if (event == platform::FileWatch::Event::kChanged) {
      present(linkswitch::presentedPort(linkswitch::readPersonality()));
    }
    if (!port_.isPlugged()) continue;
    for (;;) {
      // A zero wait reads only what is already there, so the loop drains the port and then goes
      // back to watching the personality.
      int64_t got = port_.readWithin(buffer, sizeof buffer, 0);
      if (got <= 0) break;
      const std::string bytes(buffer, static_cast<size_t>(got));
      if (config_.serve) {
        config_.serve(port_, bytes);
      } else {
        port_.writeAll(bytes.data(), bytes.size());
      }
    }
  }
}

}  // namespace zor::sim
