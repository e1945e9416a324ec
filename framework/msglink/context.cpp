/*
 * Holds the message link's handle table and each thread's current handle. installContext puts a
 * Context into the first free slot by compare-exchange, and the table owns it from then on.
 * removeContext takes it back under the exclusive handleTableLock, while driver callbacks hold the
 * shared lock and find their handle by driver name and link id. Each thread keeps a thread_local
 * cell naming its current handle index, which currentContext reads.
 */
#include "context.h"

#include <strings.h>

#include <chrono>
#include <cstring>

namespace zor::msglink {

namespace {

// The table is not locked: handles are created and released by the thread
// that owns the link. Atomic slots keep a driver's receive thread, which
// looks handles up by link, from reading a slot while it is being written.
std::array<std::atomic<Context*>, kHandleCount> handleTable{};

// allocated tells a set cell apart from an unset one, since a cell may be set to index -1 to mark
// a thread with no handle.
struct ThreadCell {
  bool allocated = false;
  int32_t index = -1;
};
thread_local ThreadCell threadCell;

}  // namespace

void AutoResetEvent::set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  signalled_.notify_one();
}

bool AutoResetEvent::waitMs(uint32_t timeoutMs) {
  std::unique_lock lock(mutex_);
  const bool got =
      signalled_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return set_; });
  // A set() made before the wait is kept in set_ and ends the next wait at once; clearing the flag
  // after any wait lets one set() release at most one wait.
  set_ = false;
  return got;
}

Context* contextAt(int32_t index) {
  if (index < 0 || index >= kHandleCount) return nullptr;
  // Acquire pairs with the acq_rel exchange in installContext, so a thread that sees the pointer
  // also sees the Context built before it.
  return handleTable[static_cast<size_t>(index)].load(std::memory_order_acquire);
}

Context* currentContext() {
  if (!threadCell.allocated) return nullptr;
  return contextAt(threadCell.index);
}

int32_t currentHandleIndex() {
  return threadCell.allocated ? threadCell.index : -1;
}

bool threadHasCell() {
  return threadCell.allocated;
}

void setThreadCell(int32_t index) {
  threadCell.allocated = true;
  threadCell.index = index;
}

void releaseThreadCell() {
  threadCell.allocated = false;
  threadCell.index = -1;
}

int32_t installContext(std::unique_ptr<Context> context) {
  for (int32_t i = 0; i < kHandleCount; ++i) {
    Context* empty = nullptr;
    // Only a slot that is still null is taken, so two installs cannot claim the same slot.
    // Ownership passes to the table only on success; with every slot taken the unique_ptr frees
    // the Context and the result is -1.
    if (handleTable[static_cast<size_t>(i)].compare_exchange_strong(empty, context.get(),
                                                                    std::memory_order_acq_rel)) {
      context.release();
      return i;
    }
  }
  return -1;
}

std::shared_mutex& handleTableLock() {
  static std::shared_mutex lock;
  return lock;
}

std::unique_ptr<Context> removeContext(int32_t index) {
  if (index < 0 || index >= kHandleCount) return nullptr;
  // The exclusive lock waits for callbacks holding the shared lock, so none is still using the
  // Context when the caller receives it to destroy.
  std::unique_lock table(handleTableLock());
  return std::unique_ptr<Context>(
      handleTable[static_cast<size_t>(index)].exchange(nullptr, std::memory_order_acq_rel));
}

Context* findByLink(const char* driverModule, int32_t linkId) {
  if (driverModule == nullptr || linkId < 0) return nullptr;
  for (auto& slot : handleTable) {
    Context* context = slot.load(std::memory_order_acquire);
    // The first slot matching both link id and driver name wins; a negative id or a null name
    // never matches.
    if (context != nullptr && context->linkId.load() == linkId &&
        std::strncmp(context->driverName, driverModule, kDriverNameBytes) == 0)
      return context;
  }
  return nullptr;
}

Context* findSharingPort(const Context& self) {
  for (auto& slot : handleTable) {
    Context* context = slot.load(std::memory_order_acquire);
    if (context == nullptr || context == &self) continue;
    if (std::strncmp(context->driverName, self.driverName, kDriverNameBytes) != 0) continue;
    // Port names are compared as the system compares them: without regard to case.
    if (::strncasecmp(context->config.a_PortName, self.config.a_PortName,
                      sizeof self.config.a_PortName) == 0)
      return context;
  }
  return nullptr;
}

int32_t indexOf(const Context* context) {
  // -1 for a null context or one not in the table.
  for (int32_t i = 0; i < kHandleCount; ++i)
    if (context != nullptr && handleTable[static_cast<size_t>(i)].load() == context) return i;
  return -1;
}

std::recursive_mutex& lifecycleLock() {
  static std::recursive_mutex lock;
  return lock;
}

st_hml_PublicContext makeDefaultConfig() {
  st_hml_PublicContext config{};
  config.v_TxTimeFactor = 1;
  config.v_RxTimeFactor = 1;
  // Copies the terminator too, 5 bytes for "COM1".
  std::memcpy(config.a_PortName, "COM1", 5);
  config.v_StartByte = kDefaultStartByte;
  config.v_TypeByte = kDefaultTypeByte;
  config.v_TypeMask = 0xFF;
  return config;
}

st_hml_PublicContext& defaultConfig() {
  // Built on first use and shared by every caller; changes made through the reference apply to
  // every later default.
  static st_hml_PublicContext config = makeDefaultConfig();
  return config;
}

std::string& defaultDriverName() {
  static std::string name = "seriallink";
  return name;
}

}  // namespace zor::msglink
