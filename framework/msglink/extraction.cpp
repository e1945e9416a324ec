/*
 * Runs a background thread for each handle that has extractions, which reads each registered
 * selector's frames out of that handle's FIFO through the module's own HML0_1ReadFrame export and
 * appends them to the entry's log file. HML6_0ExtractMsg adds an entry and starts the thread only
 * when the handle's list was empty. The thread adopts the handle as its current one, so the read
 * export works on that handle. The lists sit in one array, created on first use and indexed by
 * handle slot. A single process-wide flag, cleared by every stop, ends the threads' wait between
 * passes.
 */
#include "extraction.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "bindings.h"
#include "exports.h"

namespace zor::msglink {
namespace {

constexpr auto kPassInterval = std::chrono::seconds(5);

struct ExtractionList {
  std::mutex lock;
  std::vector<ExtractionEntry> entries;
  std::thread thread;
};

// Created on first use, one list a handle slot.
std::mutex listsLock;
std::unique_ptr<std::array<ExtractionList, kHandleCount>> lists;

// Process-wide: clearing it ends every extraction thread after its pass.
std::mutex runningLock;
std::condition_variable runningChanged;
bool extractionRunning = false;

// Returns null for an index outside 0..253, and with `create` false also before any extraction has
// made the array.
ExtractionList* listOf(int32_t index, bool create) {
  if (index < 0 || index >= kHandleCount) return nullptr;
  std::lock_guard guard(listsLock);
  if (!lists && create) lists = std::make_unique<std::array<ExtractionList, kHandleCount>>();
  return lists ? &(*lists)[static_cast<size_t>(index)] : nullptr;
}

bool sameSelector(const ExtractionEntry& entry, uint16_t length, uint16_t transmitter,
                  uint16_t receiver, uint16_t operationType) {
  return entry.messageLength == length && entry.transmitter == transmitter &&
         entry.receiver == receiver && entry.operationType == operationType;
}

// The read uses a zero timeout, so a pass takes at most one waiting frame per entry; a failed or
// timed-out read writes nothing to the log.
void extractOnce(ExtractionEntry& entry, bool bigEndian) {
  // Room for the largest frame a read can hand over, whatever the selector.
  std::vector<uint8_t> message(std::max<size_t>(entry.messageLength, 3100) + kFrameOverheadBytes,
                               0);
  if (HML0_1ReadFrame(0, message.data(), entry.messageLength, entry.transmitter, entry.receiver,
                      entry.operationType) != 0)
    return;
  if (entry.logPath.empty()) return;
  // Clamped to the buffer size so a larger stated length never makes fwrite read past `message`.
  const size_t length = std::min<size_t>(readLength(message.data(), bigEndian), message.size());
  if (std::FILE* file = std::fopen(entry.logPath.c_str(), "a+b")) {
    std::fwrite(message.data(), 1, length, file);
    std::fclose(file);
  }
}

// The whole pass runs under the list lock, so entries cannot be erased while it iterates; an
// emptied list ends the thread at its next pass.
void extractionThread(int32_t index, ExtractionList* list) {
  {
    std::lock_guard guard(runningLock);
    extractionRunning = true;
  }
  setThreadCell(index);
  for (;;) {
    {
      std::lock_guard guard(list->lock);
      if (list->entries.empty()) break;
      bool bigEndian = false;
      if (Context* context = currentContext()) {
        std::lock_guard fifo(context->fifoLock);
        bigEndian = context->config.v_BigEndian == 1;
      }
      for (auto& entry : list->entries) extractOnce(entry, bigEndian);
    }
    std::unique_lock guard(runningLock);
    // The predicate catches a clear made before the wait began, so a stop is not missed.
    runningChanged.wait_for(guard, kPassInterval, [] { return !extractionRunning; });
    if (!extractionRunning) break;
  }
  releaseThreadCell();
}

// A thread never joins itself, since std::thread::join on the calling thread throws.
void joinThread(ExtractionList& list) {
  if (list.thread.joinable() && list.thread.get_id() != std::this_thread::get_id())
    list.thread.join();
}

void clearRunning() {
  {
    std::lock_guard guard(runningLock);
    extractionRunning = false;
  }
  runningChanged.notify_all();
}

}  // namespace

// Entries are cleared first so the thread leaves at its next check even if it is mid-pass when the
// flag is cleared.
void stopExtractionOf(int32_t index) {
  ExtractionList* list = listOf(index, false);
  if (list == nullptr) return;
  {
    std::lock_guard guard(list->lock);
    list->entries.clear();
  }
  if (list->thread.joinable()) {
    clearRunning();
    joinThread(*list);
  }
}

// The flag is cleared before joining so that waiting threads wake at once instead of after up to 5
// seconds.
void stopAllExtractions() {
  clearRunning();
  std::lock_guard guard(listsLock);
  if (!lists) return;
  for (auto& list : *lists) {
    joinThread(list);
    list.entries.clear();
  }
  lists.reset();
}

}  // namespace zor::msglink

using namespace zor::msglink;

ZOR_MODULE_EXPORT uint32_t HML6_0ExtractMsg(uint16_t messageLength, uint16_t transmitter,
                                            uint16_t receiver, uint16_t operationType,
                                            const char* logPath) {
  const int32_t index = currentHandleIndex();
  if (currentContext() == nullptr) return linkCode(6, 0, HML_CAUSE_INVALID_HANDLE);
  ExtractionList* list = listOf(index, true);
  std::unique_lock guard(list->lock);
  for (const auto& entry : list->entries)
    if (sameSelector(entry, messageLength, transmitter, receiver, operationType))
      return HML_EXTRACTION_PRESENT;
  // Without a log path the entry only reads and discards its frames.
  ExtractionEntry entry{messageLength, transmitter, receiver, operationType, ""};
  // Log paths hold up to 51 characters.
  if (logPath != nullptr) entry.logPath.assign(logPath, ::strnlen(logPath, 51));
  // Only the first entry starts a thread; later ones join the running pass.
  const bool start = list->entries.empty();
  list->entries.push_back(std::move(entry));
  if (start) {
    // Unlocked before the join because an earlier thread may still need the list lock to finish
    // its pass; holding it would deadlock.
    guard.unlock();
    joinThread(*list);  // a thread of an earlier, stopped extraction
    list->thread = std::thread(extractionThread, index, list);
  }
  return 0;
}

ZOR_MODULE_EXPORT uint32_t HML6_4StopExtraction(void) {
  ExtractionList* list = listOf(currentHandleIndex(), false);
  if (list == nullptr || !list->thread.joinable()) return HML_EXTRACTION_ABSENT;
  stopExtractionOf(currentHandleIndex());
  return 0;
}

// An unknown selector still returns 0; removing the last entry stops the whole thread instead of
// leaving it with an empty list.
ZOR_MODULE_EXPORT uint32_t HML6_3StopExtractionOf(uint16_t messageLength, uint16_t transmitter,
                                                  uint16_t receiver, uint16_t operationType) {
  ExtractionList* list = listOf(currentHandleIndex(), false);
  if (list == nullptr) return HML_EXTRACTION_ABSENT;
  {
    std::lock_guard guard(list->lock);
    if (list->entries.empty()) return HML_EXTRACTION_ABSENT;
    auto found = std::find_if(list->entries.begin(), list->entries.end(), [&](const auto& entry) {
      return sameSelector(entry, messageLength, transmitter, receiver, operationType);
    });
    if (found == list->entries.end()) return 0;
    if (list->entries.size() > 1) {
      list->entries.erase(found);
      return 0;
    }
  }
  return HML6_4StopExtraction();
}
