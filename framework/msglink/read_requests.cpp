// Read requests: a pattern and mask over a frame's first 12 bytes, served by
// the matcher from the FIFO, waited for or completed by callback.
#include <algorithm>
#include <cstring>

#include "bindings.h"
#include "reception.h"

namespace zor::msglink {
namespace {

// A read without a given message length takes frames of at most this size.
constexpr uint32_t kAnyLengthFrameBytes = 3100;

// Registers `request` in the lowest free slot; -1 when all 50 are busy.
int registerRequest(Context& context, std::unique_ptr<Request> request) {
  std::lock_guard requests(context.requestLock);
  for (size_t i = 0; i < context.requests.size(); ++i) {
    if (!context.requests[i]) {
      context.requests[i] = std::move(request);
      return static_cast<int>(i);
    }
  }
  return -1;
}

void putField(uint8_t* pattern, uint8_t* mask, size_t offset, uint16_t value) {
  pattern[offset] = static_cast<uint8_t>(value & 0xFF);
  pattern[offset + 1] = static_cast<uint8_t>(value >> 8);
  mask[offset] = 0xFF;
  mask[offset + 1] = 0xFF;
}

}  // namespace
}  // namespace zor::msglink

using namespace zor::msglink;

ZOR_MODULE_EXPORT uint32_t HML0_0ReadBuffer(uint32_t timeoutMs, uint8_t* buffer,
                                            const uint8_t* mask, uint32_t size, HmlReadDoneFn done,
                                            const st_hml_Time* notBefore) {
  Context* context = currentContext();
  if (context == nullptr) return linkCode(0, 0, HML_CAUSE_INVALID_HANDLE);
  if (buffer == nullptr || mask == nullptr) return HML_NO_MEMORY;
  auto request = std::make_unique<Request>();
  request->buffer.assign(buffer, buffer + size);
  // The mask covers the 12 header bytes; bytes the buffer does not hold are
  // not compared, so a short buffer is never read past its end.
  std::memcpy(request->mask.data(), mask, kPatternBytes);
  for (size_t i = size; i < kPatternBytes; ++i) request->mask[i] = 0;
  request->size = size;
  {
    std::lock_guard fifo(context->fifoLock);
    const uint64_t scaled = uint64_t{timeoutMs} * context->config.v_RxTimeFactor;
    request->timeoutMs = static_cast<uint32_t>(std::min<uint64_t>(scaled, UINT32_MAX));
  }
  request->callback = done;
  if (notBefore != nullptr) request->notBefore = *notBefore;
  if (done == nullptr) request->event = std::make_unique<AutoResetEvent>();
  AutoResetEvent* event = request->event.get();
  const uint32_t waitMs = request->timeoutMs;

  const int slot = registerRequest(*context, std::move(request));
  if (slot < 0) return linkCode(0, 0, HML_CAUSE_NO_RESOURCE);
  runMatcher(*context);
  if (done != nullptr) return 0;

  event->waitMs(waitMs);
  std::lock_guard requests(context->requestLock);
  std::unique_ptr<Request> finished = std::move(context->requests[static_cast<size_t>(slot)]);
  // Decided under the request lock: a frame served just as the wait ran out
  // has left the FIFO and would be lost if the read reported a time-out.
  if (finished->active) return HML_TIMEOUT;
  std::memcpy(buffer, finished->buffer.data(), finished->frameLength);
  return 0;
}

ZOR_MODULE_EXPORT uint32_t HML0_11ReadFrame(uint32_t timeoutMs, uint8_t* destination,
                                            uint16_t messageLength, uint16_t transmitter,
                                            uint16_t receiver, uint16_t operationType,
                                            const st_hml_Time* notBefore) {
  Context* context = currentContext();
  if (context == nullptr) return linkCode(0, 11, HML_CAUSE_INVALID_HANDLE);
  if (destination == nullptr) return HML_NO_MEMORY;
  const bool anyLength = messageLength == HML_ANY;
  const uint32_t size =
      anyLength ? kAnyLengthFrameBytes : messageLength + static_cast<uint32_t>(kFrameOverheadBytes);
  std::vector<uint8_t> frame(std::max<size_t>(size, kPatternBytes), 0);
  uint8_t mask[kPatternBytes] = {};
  bool bigEndian = false;
  bool wholeFrame = false;
  {
    std::lock_guard fifo(context->fifoLock);
    frame[0] = context->config.v_StartByte;
    mask[0] = 0xFF;
    frame[1] = context->config.v_TypeByte & context->config.v_TypeMask;
    mask[1] = context->config.v_TypeMask;
    bigEndian = context->config.v_BigEndian == 1;
    wholeFrame = context->config.v_WholeFrame != 0;
  }
  if (!anyLength) {
    putField(frame.data(), mask, 2, messageLength);
    putField(frame.data(), mask, 4, messageLength);
  }
  if (transmitter != HML_ANY) putField(frame.data(), mask, 6, transmitter);
  if (receiver != HML_ANY) putField(frame.data(), mask, 8, receiver);
  if (operationType != HML_ANY) putField(frame.data(), mask, 10, operationType);

  if (uint32_t code = HML0_0ReadBuffer(timeoutMs, frame.data(), mask, size, nullptr, notBefore);
      code != 0)
    return code;
  const uint32_t length = readLength(frame.data() + 2, bigEndian);
  if (wholeFrame) {
    std::memcpy(destination, frame.data(),
                std::min<uint32_t>(length + static_cast<uint32_t>(kFrameOverheadBytes),
                                   kAnyLengthFrameBytes));
  } else {
    std::memcpy(destination, frame.data() + kFrameHeaderBytes, length);
  }
  const auto whole = std::span<const uint8_t>(frame).first(length + kFrameOverheadBytes);
  return checksumFits(whole) ? 0 : HML_CHECKSUM_ERROR;
}

ZOR_MODULE_EXPORT uint32_t HML0_1ReadFrame(uint32_t timeoutMs, uint8_t* destination,
                                           uint16_t messageLength, uint16_t transmitter,
                                           uint16_t receiver, uint16_t operationType) {
  return HML0_11ReadFrame(timeoutMs, destination, messageLength, transmitter, receiver,
                          operationType, nullptr);
}
