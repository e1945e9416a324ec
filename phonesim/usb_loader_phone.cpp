/*
 * Runs a UsbLoader on its own thread against a virtual serial port. run polls the port; take
 * passes the bytes to the loader, or to the NV side while the phone is awake, and cuts frames one
 * at a time; answerFrame answers each frame with the configured faults applied; serveReadBack
 * streams flash blocks when a frame asks for them. mutex_ guards loader_, readBack_ and the NV
 * side, which the owner reads from another thread; port reads and writes happen outside the lock.
 */
#include "usb_loader_phone.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "comm/modem_answers.h"
#include "nv_wire.h"

namespace zor::sim {
namespace {

// A frame that stops arriving half-way for this long is forgotten, so a PC
// that retries finds the phone ready for a fresh frame.
constexpr int kPartialFrameGapMs = 50;
// The read timeout per poll; it bounds how late run notices a stop or a quiet line.
constexpr int kPollMs = 20;
// How long the read-back waits for the PC's answer to a block.
constexpr int kReadBackAnswerMs = 10000;
constexpr size_t kFlashBlockBytes = 1024;
constexpr uint8_t kBlockAccepted = 0xAA;
constexpr uint8_t kEndOfFlash = 0xAA;

// An answer that the answer table marks as done or as a port byte means the PC treats the frame as
// taken.
bool countsAsTaken(uint8_t answer) {
  const auto outcome = modem::lookupAnswer(answer).outcome;
  return outcome == modem::AnswerOutcome::kDone || outcome == modem::AnswerOutcome::kPortByte;
}

}  // namespace

// loader_ is built from config_, not from the moved-from config; this holds because config_ is
// declared before loader_.
UsbLoaderPhone::UsbLoaderPhone(platform::VirtualSerialPort port, UsbLoaderPhoneConfig config)
    : port_(std::move(port)), config_(std::move(config)), loader_(config_.loader) {}

// Joining here keeps the thread from touching members that are being destroyed.
UsbLoaderPhone::~UsbLoaderPhone() {
  stop();
}

void UsbLoaderPhone::start() {
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] { run(); });
}

void UsbLoaderPhone::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

UsbLoader UsbLoaderPhone::snapshot() const {
  std::lock_guard lock(mutex_);
  return loader_;
}

ReadBackRecord UsbLoaderPhone::readBack() const {
  std::lock_guard lock(mutex_);
  return readBack_;
}

std::vector<uint8_t> UsbLoaderPhone::flashContents(size_t blocks) {
  std::vector<uint8_t> flash(blocks * kFlashBlockBytes);
  for (size_t i = 0; i < flash.size(); ++i) {
    // A fixed pattern that differs per block: byte 0 is 5, byte 1 is 42 and byte 1024 is 16.
    flash[i] = static_cast<uint8_t>(i * 37 + (i >> 10) * 11 + 5);
  }
  return flash;
}

std::map<uint8_t, std::vector<uint8_t>> UsbLoaderPhone::nvSections() const {
  std::lock_guard lock(mutex_);
  if (!config_.nvSide) return {};
  return config_.nvSide->sections();
}

bool UsbLoaderPhone::sendBytes(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return true;
  return port_.writeAll(bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size());
}

void UsbLoaderPhone::answerFrame(const std::vector<uint8_t>& frame) {
  Nxp5209NvSide* nv = config_.nvSide.get();
  if (frame[0] == nvwire::kRequestLead[0]) {
    std::vector<uint8_t> answer;
    if (nv != nullptr) {
      std::lock_guard lock(mutex_);
      answer = nv->answerNv(frame);
    }
    sendBytes(answer);
    return;
  }
  if (frame[0] != modem::kFrameStart) {
    // Boot-ROM command or wake-up character: no fault applies.
    UsbLoaderReply reply;
    {
      std::lock_guard lock(mutex_);
      reply = loader_.handle(frame);
      if (reply.wokeUp && nv != nullptr) nv->wake();
    }
    sendBytes(reply.data);
    return;
  }

  // Only modem frames are numbered, starting from 1, so fault numbers ignore boot-ROM and NV
  // traffic. Unplugged, silent and ignored frames still take a number.
  const int number = ++framesSeen_;
  const auto& faults = config_.faults;
  if (faults.unplugAt != 0 && number >= faults.unplugAt) {
    port_.unplug();
    return;
  }
  if (faults.silentFrom != 0 && number >= faults.silentFrom) return;
  if (frame.size() > 1 && std::find(faults.ignoredKinds.begin(), faults.ignoredKinds.end(),
                                    frame[1]) != faults.ignoredKinds.end()) {
    return;
  }

  const bool injected = faults.answerAt != 0 && number == faults.answerAt;
  UsbLoaderReply reply;
  // With a refusing injected answer the loader never sees the frame, so the PC's retry is taken as
  // if it were fresh. For example, answerAt 3 with a refusal leaves the third frame unrecorded.
  if (!injected || countsAsTaken(faults.answer)) {
    std::lock_guard lock(mutex_);
    reply = loader_.handle(frame);
    if (reply.erasedFlash && nv != nullptr) nv->eraseFlash();
  }
  if (injected) reply.answer = faults.answer;
  if (reply.answer) {
    const uint8_t answer = *reply.answer;
    port_.writeAll(&answer, 1);
  }
  if (injected && !countsAsTaken(faults.answer)) return;
  sendBytes(reply.data);
  // The read-back runs on this thread, so no further frame is read until it ends.
  if (reply.readFlash) serveReadBack();
}

void UsbLoaderPhone::serveReadBack() {
  const std::vector<uint8_t> flash = flashContents(config_.readBackBlocks);
  {
    std::lock_guard lock(mutex_);
    readBack_.requested = true;
  }
  const auto& faults = config_.faults;
  for (size_t block = 0; block < config_.readBackBlocks; ++block) {
    // shortBlockAt is 1-based, while block counts from 0.
    bool cut = faults.shortBlockAt != 0 && static_cast<size_t>(faults.shortBlockAt) == block + 1;
    for (;;) {
      const auto from = flash.begin() + static_cast<long>(block * kFlashBlockBytes);
      const size_t bytes =
          cut ? std::min(faults.shortBlockBytes, kFlashBlockBytes) : kFlashBlockBytes;
      if (!sendBytes(std::vector<uint8_t>(from, from + static_cast<long>(bytes)))) return;
      uint8_t answer = 0;
      int64_t got = 0;
      // Waits up to kReadBackAnswerMs for the PC's one-byte answer. A stop, a timeout or a read
      // error ends the read-back without the closing byte.
      const auto deadline = platform::Deadline::afterMs(kReadBackAnswerMs);
      while (got == 0 && !stop_.load() && !deadline.expired()) {
        got = port_.readWithin(&answer, 1, kPollMs);
      }
      if (got <= 0) return;
      {
        std::lock_guard lock(mutex_);
        readBack_.answers.push_back(answer);
      }
      // A cut block is never passed, even if the PC answers 0xAA. For example, with shortBlockAt 2
      // and 500 bytes, block 2 goes out first as 500 bytes and then as all 1024.
      if (answer == kBlockAccepted && !cut) break;
      cut = false;  // refused: the whole block goes again
    }
  }
  const uint8_t end = kEndOfFlash;
  if (port_.writeAll(&end, 1) == 1) {
    std::lock_guard lock(mutex_);
    readBack_.ended = true;
  }
}

void UsbLoaderPhone::run() {
  std::array<uint8_t, 4096> chunk{};
  auto lastByte = std::chrono::steady_clock::now();
  bool draining = false;
  while (port_.isPlugged()) {
    // Once told to stop, the phone still takes what already reached it (a
    // command the PC wrote just before it closed the port), then ends.
    if (stop_.load()) draining = true;
    int error = 0;
    // While draining, reads do not wait, so the loop ends at the first empty read.
    const int64_t n = port_.readWithin(chunk.data(), chunk.size(), draining ? 0 : kPollMs, &error);
    if (draining && n <= 0) break;
    if (n < 0) break;
    const auto now = std::chrono::steady_clock::now();
    if (n == 0) {
      std::lock_guard lock(mutex_);
      // Acts only after the gap. lastByte is not moved by quiet polls, so every quiet poll past
      // the gap repeats the drop and the lineWentQuiet call.
      if (now - lastByte > std::chrono::milliseconds(kPartialFrameGapMs)) {
        if (loader_.hasPartialFrame()) loader_.dropPartialFrame();
        if (config_.nvSide) config_.nvSide->lineWentQuiet();
      }
      continue;
    }
    lastByte = now;
    take(std::vector<uint8_t>(chunk.begin(), chunk.begin() + n));
  }
}

void UsbLoaderPhone::take(std::vector<uint8_t> bytes) {
  Nxp5209NvSide* nv = config_.nvSide.get();
  auto awake = [nv] { return nv != nullptr && nv->awake(); };
  while (!bytes.empty() && port_.isPlugged()) {
    std::vector<std::vector<uint8_t>> answers;
    {
      std::lock_guard lock(mutex_);
      if (awake()) {
        // What follows a boot-ROM command comes back for the boot ROM.
        bytes = nv->feedAwake(bytes, answers);
      } else {
        loader_.feed(bytes.data(), bytes.size());
        bytes.clear();
      }
    }
    for (const auto& answer : answers) sendBytes(answer);
    // One frame at a time: the end of a wake-up hands the rest of the line
    // to the test process.
    for (;;) {
      std::optional<std::vector<uint8_t>> frame;
      {
        std::lock_guard lock(mutex_);
        if (awake()) {
          // A frame has just woken the phone: the bytes the loader buffered after it go back into
          // bytes, and the outer loop hands them to the NV side.
          auto rest = loader_.takeBuffered();
          bytes.insert(bytes.end(), rest.begin(), rest.end());
          break;
        }
        frame = loader_.nextFrame();
      }
      if (!frame) break;
      answerFrame(*frame);
      if (!port_.isPlugged()) return;
    }
  }
}

}  // namespace zor::sim
