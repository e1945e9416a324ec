/*
 * Holds the module's shared state and its lifetime: the definition table read from symbol.def, the
 * type caches opened from symbol.top, the per-thread index slots, the log file and the structure
 * lock. pcEmbInit opens the log and the named semaphore, then the type side, then the definition
 * side, and sets its flag last. A failure therefore leaves the flag clear, and a later call tries
 * again. The type side can also be closed and reopened on its own, and each side's flag is
 * published with a release store and read with an acquire load.
 */
#include "pcemb.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "definition_table.h"
#include "index_lists.h"
#include "symbol_def_reader.h"
#include "zor/framework/module_frame.h"
#include "zor/platform/sync.h"

using namespace zor::framework;

// ---- Exported data ---------------------------------------------------------
extern "C" {
ZOR_MSGDESC_API t_vadedov_DefElmt* a_vadedov_ListOfDefElmt[kMsgDescDefinitionBuckets];
ZOR_MSGDESC_API t_vadedov_TopList* p_vadedov_TopExtractList = nullptr;
ZOR_MSGDESC_API t_vadedov_TopList* p_vadedov_TopArrayList = nullptr;
ZOR_MSGDESC_API t_vadedov_TopList* p_vadedov_TopTypedefList = nullptr;
ZOR_MSGDESC_API t_vadedov_TopList* p_vadedov_TopFieldList = nullptr;
ZOR_MSGDESC_API t_vadedov_IndiceSlot a_vadedov_indice[kMsgDescIndiceSlots];
ZOR_MSGDESC_API int32_t v_vadedov_PcEmbIsInitialized = 0;
ZOR_MSGDESC_API int32_t v_vadedov_DllTopIsInitialized = 0;
ZOR_MSGDESC_API void* v_vadedov_Semaphore = nullptr;
ZOR_MSGDESC_API FILE* p_vadedov_LogFile = nullptr;
}  // extern "C"

namespace zor::msgdesc {

namespace {

constexpr const char* kSemaphoreName = "VadedovSemaphore";
// Each half of StructureLock waits at most this long before going ahead without that half.
constexpr int64_t kSemaphoreWaitMs = 10000;
// The directory's room leaves space for the separator and the longest file
// name joined to it.
constexpr int32_t kLogDirectoryBytes = 487;
constexpr int32_t kDirectoryBytes = 489;

enum : uint32_t { kTypeInit = 0, kDefinitionInit = 0 };

// Owned here; the p_vadedov_Top*List exports are copies of its pointers, refreshed by
// publishCaches.
TypeCaches caches;
zor::platform::NamedSemaphore semaphore;
// The in-process half of the structure lock: a gate with a deadline, built
// on a plain mutex so thread checkers follow it.
class ThreadGate {
 public:
  bool enter(int64_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Free is the common case: no clock reading then.
    if (busy_ &&
        !free_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !busy_; })) {
      // False means the deadline passed with the gate still busy; busy_ is left as it was and the
      // caller does not own the gate.
      return false;
    }
    busy_ = true;
    return true;
  }
  void leave() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      busy_ = false;
    }
    // Notifying after the mutex is released lets the woken waiter take it at once. One waiter is
    // enough, since only one can enter.
    free_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  bool busy_ = false;
};

ThreadGate threadGate;

// The interdependence directory from the loader, or "" without one.
std::string interdependenceDirectory(int32_t capacity) {
  // Looked up once, by name, in the loader module. A null function means the loader or its export
  // is absent, and every caller then gets "".
  static BoundMethod<DllGetFilePathFn> getFilePath(kModLoaderModuleName, "DllGetFilePath");
  DllGetFilePathFn get = getFilePath();
  if (get == nullptr) return "";
  std::string directory(static_cast<size_t>(capacity), '\0');
  // A nonzero return counts as no directory. On success the text ends at the first zero byte, so
  // the buffer is cut there.
  if (get("FILE_TYPE_INTERDEP", capacity, directory.data()) != 0) return "";
  directory.resize(directory.find('\0'));
  return directory;
}

void publishCaches() {
  // Called after a successful open and again after release in closeTypeSide, so the exports follow
  // the caches' current pointers.
  p_vadedov_TopExtractList = caches.extract;
  p_vadedov_TopArrayList = caches.arrays;
  p_vadedov_TopTypedefList = caches.typedefs;
  p_vadedov_TopFieldList = caches.fields;
}

}  // namespace

TypeCaches& typeCaches() {
  return caches;
}

bool pcEmbInitialised() {
  return __atomic_load_n(&v_vadedov_PcEmbIsInitialized, __ATOMIC_ACQUIRE) != 0;
}

bool typeSideOpen() {
  return __atomic_load_n(&v_vadedov_DllTopIsInitialized, __ATOMIC_ACQUIRE) != 0;
}

uint32_t openTypeSide() {
  if (typeSideOpen()) return 0;
  // Index variables from an earlier session are dropped before the side opens again.
  clearIndexSlots(a_vadedov_indice);
  const std::string directory = interdependenceDirectory(kDirectoryBytes);
  const uint32_t openFailed = msgDescErrorWord(kMsgDescLayerType, kTypeInit, kMsgDescErrorOpenFile);
  if (directory.empty()) return openFailed;
  if (!caches.create()) return msgDescErrorWord(kMsgDescLayerType, 57, kMsgDescErrorAllocate);
  // The trace file is opened before top_open, so the reader can record why a description fails.
  top_open_trace_file((directory + "/top_msg.txt").c_str());
  const std::string topPath = directory + "/symbol.top";
  // This probe tells a missing symbol.top, reported as an open-file error, apart from one the
  // reader rejects.
  std::FILE* probe = std::fopen(topPath.c_str(), "rb");
  uint32_t result = openFailed;
  if (probe != nullptr) {
    std::fclose(probe);
    // A malformed description is a bad file rather than a missing one; the
    // reader's trace file says where.
    result = top_open(topPath.c_str(), "") == 0
                 ? 0
                 : msgDescErrorWord(kMsgDescLayerType, kTypeInit, kMsgDescErrorParameters);
  }
  // On failure the caches and the trace file are released again, leaving the side closed as
  // before.
  if (result != 0) {
    caches.release();
    top_close_trace_file();
    return result;
  }
  publishCaches();
  // The flag is set last, after the exports point at the new caches.
  __atomic_store_n(&v_vadedov_DllTopIsInitialized, 1, __ATOMIC_RELEASE);
  return 0;
}

void closeTypeSide() {
  if (!typeSideOpen()) return;
  // Releases the caches and clears the exported pointers before closing the reader; the flag is
  // cleared last.
  caches.release();
  publishCaches();
  top_close_api();
  top_close_trace_file();
  clearIndexSlots(a_vadedov_indice);
  __atomic_store_n(&v_vadedov_DllTopIsInitialized, 0, __ATOMIC_RELEASE);
}

uint32_t pcEmbInit() {
  if (pcEmbInitialised()) return 0;
  // The log file and the semaphore survive a failed init, so a retry reopens neither of them.
  if (p_vadedov_LogFile == nullptr) {
    const std::string directory = interdependenceDirectory(kLogDirectoryBytes);
    if (!directory.empty()) {
      p_vadedov_LogFile = std::fopen((directory + "/pcembind.log").c_str(), "a");
    }
  }
  // v_vadedov_Semaphore is set only when the open succeeds. While it is null, StructureLock uses
  // only the in-process gate, so threads are serialised but other processes are not.
  if (!semaphore.isOpen() && semaphore.open(kSemaphoreName, 1, 1)) {
    v_vadedov_Semaphore = &semaphore;
  }
  // The type side opens before the symbol table is read; a failure here returns with the
  // definition table untouched.
  if (uint32_t result = openTypeSide(); result != 0) return result;
  // Emptied before reading, so every attempt starts from an empty table.
  clearSymbols(a_vadedov_ListOfDefElmt);
  const std::string directory = interdependenceDirectory(kDirectoryBytes);
  if (directory.empty()) {
    return msgDescErrorWord(kMsgDescLayerDefinition, kDefinitionInit, kMsgDescErrorOpenFile);
  }
  const std::string defPath = directory + "/symbol.def";
  if (uint32_t result = readSymbolFile(defPath.c_str(), a_vadedov_ListOfDefElmt); result != 0) {
    return result;
  }
  __atomic_store_n(&v_vadedov_PcEmbIsInitialized, 1, __ATOMIC_RELEASE);
  return 0;
}

uint32_t pcEmbExit() {
  // Unlike pcEmbInit, this does not test the flag first, so it runs every step whatever state
  // initialisation reached.
  closeTypeSide();
  clearSymbols(a_vadedov_ListOfDefElmt);
  __atomic_store_n(&v_vadedov_PcEmbIsInitialized, 0, __ATOMIC_RELEASE);
  v_vadedov_Semaphore = nullptr;
  semaphore.close();
  if (p_vadedov_LogFile != nullptr) std::fclose(p_vadedov_LogFile);
  p_vadedov_LogFile = nullptr;
  return 0;
}

void appendLog(const char* text) {
  // Without a log file nothing is written and no lock is taken.
  if (p_vadedov_LogFile == nullptr) return;
  StructureLock lock;
  const std::time_t now = std::time(nullptr);
  char stamp[64];
  // The 64-byte buffer exceeds the 26 bytes ctime_r needs. Its text ends in a newline, so each
  // record prints the time on one line and " -> " plus the text on the next. If ctime_r fails, the
  // stamp is empty.
  if (ctime_r(&now, stamp) == nullptr) stamp[0] = '\0';
  std::fprintf(p_vadedov_LogFile, "%s -> %s\n", stamp, text);
  std::fflush(p_vadedov_LogFile);
}

StructureLock::StructureLock() {
  // The gate is entered before the semaphore, and the destructor releases them in reverse. A
  // timeout on either half is not an error: the flags record what was taken, so only that is given
  // back.
  threadsHeld_ = threadGate.enter(kSemaphoreWaitMs);
  // The semaphore half applies only once pcEmbInit has opened the semaphore.
  if (v_vadedov_Semaphore != nullptr) held_ = semaphore.waitMs(kSemaphoreWaitMs);
}

StructureLock::~StructureLock() {
  if (held_) semaphore.post();
  if (threadsHeld_) threadGate.leave();
}

}  // namespace zor::msgdesc
