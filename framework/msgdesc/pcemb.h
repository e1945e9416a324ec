#pragma once
// The process-wide state of msgdesc (the definition table, the type caches,
// the index lists, the semaphore and the log, exported as data under their
// historical names) and its start-up and shutdown.
#include <cstdint>

#include "type_cache.h"

namespace zor::msgdesc {

TypeCaches& typeCaches();

// Start-up: log, semaphore, type side (symbol.top), definition side
// (symbol.def). Nothing when already initialised. Single caller.
uint32_t pcEmbInit();
uint32_t pcEmbExit();
// The type side alone: open (when closed) or close.
uint32_t openTypeSide();
void closeTypeSide();

bool pcEmbInitialised();
bool typeSideOpen();

// Appends "<ctime> -> <text>\n" to pcembind.log, when it is open.
void appendLog(const char* text);

// Holds "VadedovSemaphore" for a scope, and an in-process mutex before it
// (the threads of this process queue on the mutex, so the semaphore only
// orders processes, and thread checkers see the ordering). A wait that times
// out (10 s) lets the call go on without it, as a stuck holder must not stop
// every test.
class StructureLock {
 public:
  StructureLock();
  ~StructureLock();
  StructureLock(const StructureLock&) = delete;
  StructureLock& operator=(const StructureLock&) = delete;

 private:
  bool threadsHeld_ = false;
  bool held_ = false;
};

}  // namespace zor::msgdesc
