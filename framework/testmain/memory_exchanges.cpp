// dv11_22 ... dv11_24: phone memory read and written through the test
// process, directly or in chunks.
#include <array>
#include <atomic>
#include <cstring>

#include "testmain_state.h"
#include "zor/framework/module_frame.h"

using zor::exchange::Exchange;
using zor::exchange::TraceScope;
using zor::testmain::exchangeId;

namespace {

// Named as the receiving process of each request and as the sender of each awaited confirm.
constexpr const char* kProcessVyr = "PROCESS_VYR";
// The largest size a 16-bit length can hold, which is the width that wait takes for an answer
// length.
constexpr uint32_t kMaxMessageBytes = 0xFFFF;
// Added to the expected answer size to get the whole frame, before it is compared with the link's
// any-length limit.
constexpr uint32_t kFrameOverheadBytes = 5;  // start, type, length, checksum

// One counter per link handle (and one for calls without a valid handle),
// so threads on different handles never share one.
constexpr size_t kHandleCount = 254;
// Slots 0 to 253 belong to handles 0 to 253, and the last slot is shared by every other handle;
// each dv11_24 call resets its slot to 0 before counting chunks.
std::array<std::atomic<uint32_t>, kHandleCount + 1> chunkCounters{};

std::atomic<uint32_t>& chunkCounter() {
  // For example, handle 7 uses slot 7, while handle -1 or 254 uses slot 254.
  const int32_t handle = zor::exchange::Msglink::currentHandle()();
  const bool valid = handle >= 0 && static_cast<size_t>(handle) < kHandleCount;
  return chunkCounters[valid ? static_cast<size_t>(handle) : kHandleCount];
}

// Fields of both memory requests.
void setMemoryRequest(Exchange& exchange, const char* command, uint32_t address, uint32_t sizeBytes,
                      uint32_t memoryType) {
  // Callers run this after allocate and, for a write, after the payload has been copied;
  // swapRequest comes after every field is set.
  exchange.setHeader(zor::exchange::kProcessPc, kProcessVyr, "VYR_MAIN_EVENT");
  exchange.setCommand(command);
  exchange.set("v_Size", sizeBytes);
  exchange.set("p_Address", address);
  exchange.set("v_MemType", memoryType);
  exchange.swapRequest();
}

}  // namespace

// Reserves room for the payload behind the fixed request, copies the caller's bytes there, then
// sends and waits for the write confirm; the phone's v_Error becomes the error of the returned
// result.
ZOR_MODULE_EXPORT uint32_t dv11_22WriteInMemory(uint32_t timeoutMs, uint32_t address,
                                                uint32_t sizeBytes, const uint8_t* buffer,
                                                uint32_t memoryType) {
  TraceScope trace("dv11_22WriteInMemory");
  Exchange exchange(exchangeId(22));
  if (buffer == nullptr || sizeBytes > kMaxMessageBytes) {
    // The data travels in one message with a 16-bit length.
    exchange.setError(zor::framework::kTestmainBadDirectionOrType);
    return exchange.result();
  }
  // The extra sizeBytes go to the request. A failed allocation returns the result that allocate
  // recorded.
  if (!exchange.allocate("t_vyrmain_WriteMEMPcSc", "t_vyrtop_GenericScPc", sizeBytes))
    return exchange.result();
  // requestBytes counts the fixed part as well as the payload, so a payload that passed the first
  // check can still make the whole message too long.
  if (exchange.requestBytes() > kMaxMessageBytes) {
    exchange.setError(zor::framework::kTestmainBadDirectionOrType);
    return exchange.result();
  }
  // The payload sits directly behind the fixed request (requestSize), so it must be copied before
  // the fields are filled.
  std::memcpy(exchange.request() + exchange.requestSize(), buffer, sizeBytes);
  setMemoryRequest(exchange, "VYR_MAIN_WRITE_MEM_REQ", address, sizeBytes, memoryType);
  if (!exchange.send(timeoutMs) ||
      !exchange.wait(timeoutMs, static_cast<uint16_t>(exchange.answerBytes()), kProcessVyr,
                     zor::exchange::kProcessPc, "VYR_MAIN_WRITE_MEM_CNF"))
    return exchange.result();
  uint8_t error = 0;
  exchange.read("v_Error", &error);
  exchange.setError(error);
  return exchange.result();
}

// Asks for sizeBytes at address and copies them into buffer only when the phone reports no error
// and the answer has the full length.
ZOR_MODULE_EXPORT uint32_t dv11_23ReadFromMemory(uint32_t timeoutMs, uint32_t address,
                                                 uint32_t sizeBytes, uint8_t* buffer,
                                                 uint32_t memoryType) {
  TraceScope trace("dv11_23ReadFromMemory");
  Exchange exchange(exchangeId(23));
  if (buffer == nullptr || sizeBytes > kMaxMessageBytes) {
    exchange.setError(zor::framework::kTestmainBadDirectionOrType);
    return exchange.result();
  }
  // No request extra, and sizeBytes extra in the answer, which is where the data arrives.
  if (!exchange.allocate("t_vyrmain_ReadMEMPcSc", "t_vyrmain_ReadMEMScPc", 0, sizeBytes))
    return exchange.result();
  // answerBytes is the fixed answer plus the data, so it must fit the 16-bit length too.
  if (exchange.answerBytes() > kMaxMessageBytes) {
    exchange.setError(zor::framework::kTestmainBadDirectionOrType);
    return exchange.result();
  }
  setMemoryRequest(exchange, "VYR_MAIN_READ_MEM_REQ", address, sizeBytes, memoryType);
  // A phone that refuses answers without the data: accept any length where
  // the link can (frames of up to 3100 bytes), so a refusal is heard at once
  // rather than as a time-out; a longer answer must come whole.
  const uint32_t expected = exchange.answerBytes();
  const uint16_t length = expected + kFrameOverheadBytes <= zor::exchange::kAnyLengthAnswerBytes
                              ? zor::exchange::kAnyValue
                              : static_cast<uint16_t>(expected);
  if (!exchange.send(timeoutMs) ||
      !exchange.wait(timeoutMs, length, kProcessVyr, zor::exchange::kProcessPc,
                     "VYR_MAIN_READ_MEM_CNF"))
    return exchange.result();
  uint8_t error = 0;
  uint16_t received = 0;
  exchange.read("v_Error", &error);
  exchange.read("s_MsgHeader.v_Length", &received);
  // A phone that reports success while sending fewer bytes than expected gets an error, and buffer
  // is left untouched.
  if (error == 0 && received != expected) {
    exchange.setError(zor::framework::kTestmainBackgroundLength);  // data missing
  } else if (error == 0) {
    // The data begins just after the fixed part of the answer.
    std::memcpy(buffer, exchange.answer() + exchange.answerSize(), sizeBytes);
  }
  exchange.setError(error);
  return exchange.result();
}

// direction 0 reads and 1 writes; memoryType must be 0 or 1. Full chunks go first, then the
// remainder, and the first nonzero result stops any further transfer.
ZOR_MODULE_EXPORT uint32_t dv11_24RWMemory(uint32_t timeoutMs, uint32_t direction,
                                           uint32_t totalBytes, uint32_t address, uint8_t* buffer,
                                           uint32_t memoryType, uint32_t chunkBytes) {
  TraceScope trace("dv11_24RWMemory");
  const zor::exchange::ExchangeId id = exchangeId(0x24);
  // These checks happen before any Exchange exists, so the result is composed directly from the
  // id.
  if (memoryType > 1 || direction > 1)
    return zor::exchange::composeResult(id, zor::framework::kTestmainBadDirectionOrType, 0, 0);
  if (totalBytes == 0 || chunkBytes == 0 || buffer == nullptr)
    return zor::exchange::composeResult(id, zor::framework::kTestmainPingMismatch, 0, 0);

  auto transfer = [&](uint32_t offset, uint32_t bytes) {
    return direction == 0 ? dv11_23ReadFromMemory(timeoutMs, address + offset, bytes,
                                                  buffer + offset, memoryType)
                          : dv11_22WriteInMemory(timeoutMs, address + offset, bytes,
                                                 buffer + offset, memoryType);
  };
  // Example: totalBytes 1000 and chunkBytes 300 give 3 chunks at offsets 0, 300 and 600, then a
  // rest of 100 bytes at offset 900.
  const uint32_t chunks = totalBytes / chunkBytes;
  const uint32_t rest = totalBytes % chunkBytes;
  std::atomic<uint32_t>& counter = chunkCounter();
  uint32_t result = 0;
  // A chunkBytes above 0xFFFF makes every transfer fail the size check in dv11_22 or dv11_23.
  for (counter = 0; counter < chunks; ++counter) {
    // After a failure the counter still runs to the end, nothing more sent.
    if (result == 0) result = transfer(counter * chunkBytes, chunkBytes);
  }
  // The remainder is sent only when every full chunk returned 0.
  if (rest != 0 && result == 0) result = transfer(chunks * chunkBytes, rest);
  return result;
}
