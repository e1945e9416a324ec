// Feeds arbitrary byte streams, cut into arbitrary blocks, into the message
// link's receive path with read requests of arbitrary patterns pending, and
// checks the FIFO's promises after every block: the write position and
// every frame stamp stay inside the FIFO, stamps stay in order, and a served
// frame is a whole frame that fits its request.
//
// Input: [request count n][n x (size byte, 12 pattern bytes, 12 mask bytes)]
// then blocks of [length byte][repeat byte][bytes]; a block is delivered
// (8 x repeat + 1) times so that a short input can still fill the FIFO.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "context.h"
#include "reception.h"

namespace {

using namespace zor::msglink;

void require(bool condition) {
  if (!condition) std::abort();
}

void checkFifo(const Context& context) {
  require(context.writePosition <= kFifoBytes);
  uint32_t previous = 0;
  for (size_t i = 0; i < context.stamps.size(); ++i) {
    require(context.stamps[i].position < kFifoBytes);
    require(i == 0 || context.stamps[i].position > previous);
    previous = context.stamps[i].position;
  }
  require(context.stamps.size() <= kMaxFrameStamps);
}

void checkServed(Context& context) {
  for (auto& slot : context.requests) {
    if (!slot || slot->active) continue;
    require(slot->frameLength >= kFrameOverheadBytes && slot->frameLength <= slot->size);
    require(slot->buffer[0] == context.config.v_StartByte);
    require(readLength(slot->buffer.data() + 2, context.config.v_BigEndian == 1) +
                kFrameOverheadBytes ==
            slot->frameLength);
    // Served: the slot is free for the next request.
    slot.reset();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  auto context = std::make_unique<Context>();
  context->config = makeDefaultConfig();
  context->config.pf_FifoFull = [](uint32_t, uint32_t) {};  // no FifoFull.txt from the fuzzer
  if (in.empty()) return 0;
  context->config.v_BigEndian = in[0] & 0x80 ? 1 : 0;
  context->tracker.setBigEndian(context->config.v_BigEndian == 1);
  size_t requests = in[0] % (kRequestSlots + 1);
  in = in.subspan(1);
  for (size_t r = 0; r < requests && in.size() >= 1 + 2 * kPatternBytes; ++r) {
    auto request = std::make_unique<Request>();
    request->size = in[0] * 16u + 5;
    request->buffer.assign(request->size, 0);
    std::memcpy(request->buffer.data(), in.data() + 1,
                std::min<size_t>(kPatternBytes, request->size));
    std::memcpy(request->mask.data(), in.data() + 1 + kPatternBytes, kPatternBytes);
    context->requests[r] = std::move(request);
    in = in.subspan(1 + 2 * kPatternBytes);
  }
  runMatcher(*context);
  checkServed(*context);
  while (in.size() >= 2) {
    const size_t length = std::min<size_t>(in[0], in.size() - 2);
    const int repeats = in[1] * 8 + 1;
    const auto block = in.subspan(2, length);
    for (int n = 0; n < repeats; ++n) {
      receiveBlock(*context, block.data(), static_cast<uint32_t>(block.size()));
      checkFifo(*context);
      checkServed(*context);
    }
    in = in.subspan(2 + length);
  }
  return 0;
}
