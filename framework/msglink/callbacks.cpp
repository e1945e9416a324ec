// What a link driver calls on its own thread: every received block and every
// link event.
#include "reception.h"

namespace zor::msglink {

namespace {
// Makes the handle of this link the calling thread's current one.
Context* adoptHandle(const char* driverModule, int32_t linkId) {
  if (!threadHasCell()) setThreadCell(-1);
  Context* context = findByLink(driverModule, linkId);
  if (context != nullptr) setThreadCell(indexOf(context));
  return context;
}
}  // namespace

uint8_t hmlReceiveCallback(const char* driverModule, int32_t linkId, const uint8_t* bytes,
                           uint32_t count) {
  std::shared_lock table(handleTableLock());
  Context* context = adoptHandle(driverModule, linkId);
  if (context == nullptr || bytes == nullptr) return 0;  // no handle owns this link
  return receiveBlock(*context, bytes, count);
}

void hmlLinkEventCallback(const char* driverModule, int32_t linkId) {
  std::shared_lock table(handleTableLock());
  Context* context = adoptHandle(driverModule, linkId);
  if (context == nullptr) return;
  HmlLinkEventFn onEvent = nullptr;
  {
    std::lock_guard fifo(context->fifoLock);
    context->config.v_LinkState = 3;
    onEvent = context->config.pf_LinkEvent;
  }
  if (onEvent == nullptr || context->linkEventRunning.exchange(true)) return;
  // The previous event thread has ended (it cleared the running mark last).
  if (context->linkEventThread.joinable()) context->linkEventThread.join();
  const int32_t index = indexOf(context);
  context->linkEventThread = std::thread([context, index, onEvent] {
    setThreadCell(index);
    onEvent();
    releaseThreadCell();
    context->linkEventRunning.store(false);
  });
}

}  // namespace zor::msglink
