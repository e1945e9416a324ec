#include "boot_rom_phone.h"

#include <array>

#include "comm/boot_frames.h"

namespace zor::sim {
namespace {

// A frame that stops arriving half-way for this long is forgotten, so a PC
// that retries finds the phone ready for a fresh frame.
constexpr int kPartialFrameGapMs = 50;
constexpr int kPollMs = 20;

}  // namespace

BootRomPhone::BootRomPhone(platform::VirtualSerialPort port, BootRomFaults faults)
    : port_(std::move(port)), faults_(faults) {}

BootRomPhone::~BootRomPhone() {
  stop();
}

void BootRomPhone::onUsbLoaderComplete(std::function<void()> callback) {
  std::lock_guard lock(mutex_);
  usbLoaderDone_ = std::move(callback);
}

void BootRomPhone::start() {
  if (thread_.joinable()) return;
  stop_ = false;
  poweredAt_ = std::chrono::steady_clock::now() + faults_.silentUntilPowered;
  thread_ = std::thread([this] { run(); });
}

void BootRomPhone::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

BootRom BootRomPhone::snapshot() const {
  std::lock_guard lock(mutex_);
  return rom_;
}

void BootRomPhone::answerFrame(const std::vector<uint8_t>& frame) {
  const int number = ++framesSeen_;
  if (faults_.unplugAt != 0 && number >= faults_.unplugAt) {
    port_.unplug();
    return;
  }
  if (faults_.silentFrom != 0 && number >= faults_.silentFrom) return;

  uint8_t answer = boot::kNak;
  bool loaderDone = false;
  std::function<void()> callback;
  if (number < faults_.nakFrom || number >= faults_.nakFrom + faults_.nakCount) {
    std::lock_guard lock(mutex_);
    bool wasDone = rom_.usbLoaderComplete();
    answer = rom_.handle(frame);
    loaderDone = !wasDone && rom_.usbLoaderComplete();
    callback = usbLoaderDone_;
  }
  if (faults_.unknownAnswerAt != 0 && number == faults_.unknownAnswerAt) {
    answer = faults_.unknownAnswer;
  }
  port_.writeAll(&answer, 1);
  if (loaderDone && callback) callback();
}

void BootRomPhone::run() {
  std::array<uint8_t, 4096> chunk{};
  auto lastByte = std::chrono::steady_clock::now();
  while (!stop_.load() && port_.isPlugged()) {
    int error = 0;
    int64_t n = port_.readWithin(chunk.data(), chunk.size(), kPollMs, &error);
    if (n < 0) break;
    auto now = std::chrono::steady_clock::now();
    if (n == 0) {
      if (now - lastByte <= std::chrono::milliseconds(kPartialFrameGapMs)) continue;
      bool refuse = false;
      {
        std::lock_guard lock(mutex_);
        // Bytes that made no frame (another protocol's command, line noise):
        // once the line is quiet, refuse them, so the sender need not wait
        // for its time-out to learn that nobody here understood it.
        refuse = rom_.hasPartialFrame() || rom_.droppedBytes() != droppedRefused_;
        rom_.dropPartialFrame();
        droppedRefused_ = rom_.droppedBytes();
      }
      const bool silent = faults_.silentFrom != 0 && framesSeen_.load() + 1 >= faults_.silentFrom;
      if (refuse && now >= poweredAt_ && !silent) {
        const uint8_t nak = boot::kNak;
        port_.writeAll(&nak, 1);
      }
      continue;
    }
    lastByte = now;
    if (now < poweredAt_) continue;  // nobody listens yet: the bytes are lost
    std::vector<std::vector<uint8_t>> frames;
    {
      std::lock_guard lock(mutex_);
      rom_.feed(chunk.data(), static_cast<size_t>(n));
      while (auto frame = rom_.nextFrame()) frames.push_back(std::move(*frame));
    }
    for (const auto& frame : frames) {
      answerFrame(frame);
      if (!port_.isPlugged()) break;
    }
  }
}

}  // namespace zor::sim
