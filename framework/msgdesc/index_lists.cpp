/*
 * Keeps each thread's named index variables in a fixed array of slots. setIndex reuses the slot
 * the thread already owns or claims the first free one. unsetIndex compacts that slot and frees it
 * when it empties. readIndex finds the newest entry with a matching name by scanning backwards. A
 * slot's thread id means something only while its count is nonzero.
 */
#include "index_lists.h"

#include <pthread.h>

#include <cstring>

namespace zor::msgdesc {

using namespace zor::framework;

namespace {

constexpr uint32_t kManageIndiceList = 10;

uint32_t indexError(uint32_t error) {
  return msgDescErrorWord(kMsgDescLayerType, kManageIndiceList, error);
}

t_vadedov_IndiceSlot* ownedSlot(IndexSlots& slots, uint64_t thread) {
  for (t_vadedov_IndiceSlot& slot : slots) {
    if (slot.v_ThreadId == thread) return &slot;
  }
  return nullptr;
}

}  // namespace

uint64_t currentThreadId() {
  return static_cast<uint64_t>(pthread_self());
}

uint32_t setIndex(IndexSlots& slots, uint64_t thread, const char* name, int32_t* variable,
                  uint32_t key) {
  const size_t nameLength = std::strlen(name);
  // The name must fit in a_Name together with its terminator, because the memcpy below copies the
  // terminating zero as well.
  if (nameLength == 0 || nameLength >= sizeof(t_vadedov_IndiceEntry::a_Name)) {
    return indexError(kMsgDescErrorParameters);
  }
  t_vadedov_IndiceSlot* slot = ownedSlot(slots, thread);
  if (slot == nullptr) {
    for (t_vadedov_IndiceSlot& candidate : slots) {
      // A slot with no entries counts as free even if it still records a thread id.
      if (candidate.v_ThreadId == 0 || candidate.v_Count == 0) {
        slot = &candidate;
        break;
      }
    }
  }
  if (slot == nullptr) return indexError(kMsgDescErrorNotAllowed);
  if (slot->v_Count >= kMsgDescIndiceEntries) return indexError(kMsgDescErrorLimit);
  // Ownership is claimed only when the slot is empty, so an owned slot keeps its id as entries are
  // added.
  if (slot->v_Count == 0) slot->v_ThreadId = thread;
  t_vadedov_IndiceEntry& entry = slot->a_Entry[slot->v_Count++];
  entry.p_Variable = variable;
  entry.v_Key = key;
  std::memcpy(entry.a_Name, name, nameLength + 1);
  return 0;
}

void unsetIndex(IndexSlots& slots, uint64_t thread, uint32_t key) {
  t_vadedov_IndiceSlot* slot = ownedSlot(slots, thread);
  if (slot == nullptr) return;
  // Later entries move down so that an entry set after an unset never lands
  // on a live one, whatever order the keys are unset in.
  int kept = 0;
  for (int i = 0; i < slot->v_Count; ++i) {
    if (slot->a_Entry[i].v_Key != key) slot->a_Entry[kept++] = slot->a_Entry[i];
  }
  for (int i = kept; i < slot->v_Count; ++i) slot->a_Entry[i] = t_vadedov_IndiceEntry{};
  slot->v_Count = kept;
  // An emptied slot drops its owner, so any thread can claim it next.
  if (kept == 0) slot->v_ThreadId = 0;
}

uint32_t readIndex(const IndexSlots& slots, uint64_t thread, std::string_view name,
                   int64_t& value) {
  const t_vadedov_IndiceSlot* slot = ownedSlot(const_cast<IndexSlots&>(slots), thread);
  if (slot == nullptr) return indexError(kMsgDescErrorNotFound);
  bool nullVariable = false;
  // Scans newest first, so a name set twice resolves to the later variable. An entry with a null
  // variable is skipped in favour of an older one, and the null-pointer error is returned only
  // when no entry with that name has a variable.
  for (int i = slot->v_Count - 1; i >= 0; --i) {
    const t_vadedov_IndiceEntry& entry = slot->a_Entry[i];
    if (name != entry.a_Name) continue;
    if (entry.p_Variable == nullptr) {
      nullVariable = true;
      continue;
    }
    value = *entry.p_Variable;
    return 0;
  }
  return indexError(nullVariable ? kMsgDescErrorNullPointer : kMsgDescErrorNotFound);
}

void clearIndexSlots(IndexSlots& slots) {
  for (t_vadedov_IndiceSlot& slot : slots) slot = t_vadedov_IndiceSlot{};
}

}  // namespace zor::msgdesc
