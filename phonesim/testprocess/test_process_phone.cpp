/*
 * Runs the test process behind a serial port on its own thread. start loads the layouts once,
 * builds a fresh TestProcess and plugs the port, after which serve loops until stop. Until the PC
 * sends any frame, serve sends the background-loop message every period. After that it answers
 * each frame with a good checksum. mutex_ guards process_ and port_, but it is released during the
 * blocking read and the optional answer delay. The config's faults split, merge, corrupt, delay,
 * silence or cut the traffic.
 */
#include "test_process_phone.h"

#include <cerrno>

#include "wire_frame.h"

namespace zor::sim {

TestProcessPhone::TestProcessPhone(TestProcessPhoneConfig config) : config_(std::move(config)) {
  // A device name, when none is given, is derived from the port name.
  if (config_.deviceName.empty()) config_.deviceName = "\\Device\\VQ_" + config_.portName;
  if (config_.definitionsDir.empty()) config_.definitionsDir = stationDefinitionsDirectory();
}

TestProcessPhone::~TestProcessPhone() {
  stop();
}

int TestProcessPhone::start() {
  // The layouts are kept after the first successful load. A load failure returns ENOENT without
  // plugging the port.
  if (!layouts_) layouts_ = loadDefinitionLayouts(config_.definitionsDir);
  if (!layouts_) return ENOENT;
  {
    std::lock_guard guard(mutex_);
    // A new TestProcess on each start clears the RAM, the allocations, the activation and the PIN.
    process_ = std::make_unique<TestProcess>(*layouts_, config_.process);
  }
  {
    std::lock_guard guard(mutex_);
    // If plugging fails, the error is returned and no server thread is started.
    if (int error = port_.plug(config_.deviceName, config_.portName); error != 0) return error;
  }
  stopping_ = false;
  server_ = std::thread(&TestProcessPhone::serve, this);
  return 0;
}

void TestProcessPhone::stop() {
  stopping_ = true;
  // Joined before unplugging, so the serve thread leaves through its stopping_ check rather than
  // through a failed read.
  if (server_.joinable()) server_.join();
  std::lock_guard guard(mutex_);
  port_.unplug();
}

void TestProcessPhone::restart() {
  // Makes serve send background-loop messages again until the PC next speaks.
  pcSpoke_ = false;
}

bool TestProcessPhone::plugged() const {
  std::lock_guard guard(mutex_);
  return port_.isPlugged();
}

bool TestProcessPhone::readRam(uint32_t address, uint32_t size, std::vector<uint8_t>& out) const {
  std::lock_guard guard(mutex_);
  return process_ && process_->readRam(address, size, out);
}

void TestProcessPhone::writeBlocks(const std::vector<uint8_t>& bytes) {
  const size_t block =
      config_.faults.splitBlockBytes == 0 ? bytes.size() : config_.faults.splitBlockBytes;
  for (size_t offset = 0; offset < bytes.size(); offset += block) {
    const size_t n = std::min(block, bytes.size() - offset);
    port_.writeAll(bytes.data() + offset, n);
    // A pause between pieces makes them separate blocks on the PC's side.
    if (config_.faults.splitBlockBytes != 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Called with mutex_ held.
void TestProcessPhone::sendFrame(const std::vector<uint8_t>& message, bool mergeLoop) {
  std::vector<uint8_t> bytes;
  // The background-loop frame goes first, and both frames then leave in the same write.
  if (mergeLoop) bytes = msglink::encodeFrame(process_->backgroundLoopMessage());
  std::vector<uint8_t> frame = msglink::encodeFrame(message);
  // Flips every bit of the frame's last byte, and does so only for the answer frame, not for the
  // merged loop frame.
  if (config_.faults.corruptChecksum) frame.back() ^= 0xFF;
  bytes.insert(bytes.end(), frame.begin(), frame.end());
  writeBlocks(bytes);
}

void TestProcessPhone::serve() {
  msglink::FrameReader reader;
  auto nextLoop = std::chrono::steady_clock::now();
  uint8_t block[4096];
  while (!stopping_) {
    std::vector<std::vector<uint8_t>> frames;
    {
      std::unique_lock guard(mutex_);
      if (!port_.isPlugged()) break;
      // The period is measured from the end of the previous send. A silent phone skips the frame
      // but still moves the timer on.
      if (!pcSpoke_ && std::chrono::steady_clock::now() >= nextLoop) {
        if (!config_.faults.silent) sendFrame(process_->backgroundLoopMessage(), false);
        nextLoop = std::chrono::steady_clock::now() + config_.backgroundLoopPeriod;
      }
      // Released so that readRam and plugged from other threads are not blocked while the read
      // waits.
      guard.unlock();
      int error = 0;
      const int64_t n = port_.readWithin(block, sizeof block, 20, &error);
      // A read error ends the thread, and the port stays plugged until stop.
      if (n < 0) break;
      reader.feed(std::span<const uint8_t>(block, static_cast<size_t>(n)), frames);
    }
    for (const auto& frame : frames) {
      ++framesReceived_;
      // Even a frame with a bad checksum counts as the PC having spoken, and it stops the
      // background loop.
      pcSpoke_ = true;
      if (!msglink::checksumFits(frame)) {
        ++badFrames_;
        continue;
      }
      if (config_.faults.silent) continue;
      const std::span<const uint8_t> message = std::span<const uint8_t>(frame).subspan(
          msglink::kFrameHeaderBytes, frame.size() - msglink::kFrameOverheadBytes);
      if (config_.faults.answerDelay.count() > 0)
        std::this_thread::sleep_for(config_.faults.answerDelay);
      std::lock_guard guard(mutex_);
      for (const auto& answer : process_->answer(message)) {
        // Once answers_ reaches the limit, the next answer is sent only as half a frame, the port
        // is unplugged and the thread ends.
        if (config_.faults.unplugAfterAnswers && answers_ >= *config_.faults.unplugAfterAnswers) {
          const auto cut = msglink::encodeFrame(answer);
          port_.writeAll(cut.data(), cut.size() / 2);
          port_.unplug();
          return;
        }
        sendFrame(answer, config_.faults.mergeWithBackgroundLoop);
        ++answers_;
      }
    }
  }
}

}  // namespace zor::sim
