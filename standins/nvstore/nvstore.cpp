// nvstore.so: the production text and raw NV blocks of a phone in its boot
// ROM, over the NV link of docs/nvstore.md on the phone's serial port. Each
// thread keeps its own link, so workers on different ports share nothing.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "nv_wire.h"
#include "zor/framework/nvstore.h"
#include "zor/platform/serial_port.h"

#define NVSTORE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using zor::nvwire::Direction;
using zor::platform::Deadline;

constexpr uint32_t kBaudRate = 115200;
constexpr uint32_t kQueueBytes = 8192;
constexpr int kAttempts = 3;
// A phone answers at once; a 2048-byte block takes 180 ms at 115200 baud.
constexpr int64_t kHelloAnswerMs = 1000;
constexpr int64_t kAnswerMs = 2000;
constexpr int64_t kWriteMs = 1000;

thread_local zor::platform::SerialPort link;

// Reads until one whole answer frame is in, skipping whatever comes before
// its lead (a boot ROM's text, a line's noise); nothing when the deadline
// passes, the line fails or the answer is damaged.
std::optional<zor::nvwire::Frame> readAnswer(Deadline deadline) {
  std::vector<uint8_t> bytes;
  uint8_t block[4096];
  for (;;) {
    while (!bytes.empty()) {
      const auto length = zor::nvwire::frameLength(bytes, Direction::kAnswer);
      if (!length) {
        bytes.erase(bytes.begin());
        continue;
      }
      if (*length == 0 || bytes.size() < *length) break;
      return zor::nvwire::decode(std::span<const uint8_t>(bytes).first(*length));
    }
    const int64_t n = link.readAvailable(block, sizeof block, deadline);
    if (n <= 0) return std::nullopt;
    bytes.insert(bytes.end(), block, block + n);
  }
}

// One request and its answer, tried again when the answer is lost or
// damaged; nothing when no good answer came.
std::optional<zor::nvwire::Frame> exchange(uint8_t op, std::span<const uint8_t> payload,
                                           int64_t answerMs) {
  if (!link.isOpen()) return std::nullopt;
  const auto request = zor::nvwire::encode(Direction::kRequest, op, 0, payload);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // What a lost answer left behind must not pass for the next one.
    link.purge(false, true);
    if (link.writeBefore(request.data(), request.size(), Deadline::afterMs(kWriteMs)) !=
        static_cast<int64_t>(request.size()))
      return std::nullopt;
    auto answer = readAnswer(Deadline::afterMs(answerMs));
    if (!answer || answer->op != op || answer->status == zor::nvwire::kStatusDamaged) continue;
    if (answer->status != zor::nvwire::kStatusOk) return std::nullopt;
    return answer;
  }
  return std::nullopt;
}

}  // namespace

NVSTORE_EXPORT int InitNVComm(const char* port) {
  link.close();
  if (port == nullptr || link.open(port, kBaudRate, kQueueBytes, kQueueBytes) != 0) return 0;
  if (!exchange(zor::nvwire::kOpHello, {}, kHelloAnswerMs)) {
    link.close();
    return 0;
  }
  return 1;
}

NVSTORE_EXPORT int ReadProductionParam(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  const auto answer = exchange(zor::nvwire::kOpProductionText, {}, kAnswerMs);
  if (!answer) return 0;
  // The text ends at its first zero, if the phone sent one.
  const auto& text = answer->payload;
  const size_t length = std::min<size_t>(std::find(text.begin(), text.end(), 0) - text.begin(),
                                         static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return 1;
}

NVSTORE_EXPORT int ReadNVParam(uint32_t address, int size, uint8_t* buffer) {
  if (buffer == nullptr || size <= 0 || size > zor::framework::kNvBlockBytes) return 0;
  const auto request = zor::nvwire::readRequest(address, static_cast<uint16_t>(size));
  const auto answer = exchange(zor::nvwire::kOpReadBlock, request, kAnswerMs);
  if (!answer || answer->payload.size() != static_cast<size_t>(size)) return 0;
  std::memcpy(buffer, answer->payload.data(), answer->payload.size());
  return 1;
}

NVSTORE_EXPORT void CloseNVComm(void) {
  link.close();
}
