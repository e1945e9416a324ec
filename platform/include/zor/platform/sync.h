#pragma once
// Synchronisation between threads and between processes: named semaphores,
// named mutexes, a park/wake signal for worker threads and named shared
// memory blocks.
//
// Names are plain words such as "VadedovSemaphore"; a '/' in a name is taken
// as '_'. A name must not be empty and has at most 200 characters.
//
// Thread safety: one object may be used from several threads unless a class
// says otherwise; objects of the same name in one process behave like objects
// in different processes (they exclude each other).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "zor/platform/deadline.h"

namespace zor::platform {

// A counting semaphore shared by every process that opens the same name. Its
// count lives as long as some object of that name is open anywhere: the
// first opener after that (also after a user was killed while it held a
// count) starts from `initialCount` again.
class NamedSemaphore {
 public:
  NamedSemaphore() = default;
  ~NamedSemaphore() { close(); }
  NamedSemaphore(NamedSemaphore&& other) noexcept;
  NamedSemaphore& operator=(NamedSemaphore&& other) noexcept;
  NamedSemaphore(const NamedSemaphore&) = delete;
  NamedSemaphore& operator=(const NamedSemaphore&) = delete;

  // Opens the semaphore `name`, creating it with `initialCount` when no other
  // object of that name is open (else it keeps its count). `maxCount` >= 1 and
  // `initialCount` <= `maxCount`. Returns false with lastError() on failure.
  // Opening again first closes.
  bool open(const std::string& name, unsigned initialCount, unsigned maxCount);
  void close();
  bool isOpen() const { return handle_ != nullptr; }
  // True when open() created the semaphore.
  bool created() const { return created_; }

  // Takes one count, waiting until `deadline`. False on time-out (or when not
  // open). Retries on signals.
  bool wait(Deadline deadline);
  bool waitMs(int64_t timeoutMs) { return wait(Deadline::afterMs(timeoutMs)); }
  // Gives one count back. False when the count is already at its maximum
  // (the count is then left as it is) or when not open.
  bool post();

  const std::string& lastError() const { return lastError_; }

  // Removes the name; processes that have it open keep using their
  // semaphore, the next open() creates a fresh one.
  static bool unlink(const std::string& name);

 private:
  void* handle_ = nullptr;  // sem_t*
  int presenceFd_ = -1;     // lock file marking this object as a user
  unsigned maxCount_ = 1;
  bool created_ = false;
  std::string lastError_;
};

// A mutex shared by every process that opens the same name, released by the
// system when its holder ends, however it ends. Not recursive: lock() by the
// holder itself waits until its deadline. open() and close() must not run
// while another thread is inside lock() or unlock() of the same object.
class NamedMutex {
 public:
  NamedMutex() = default;
  ~NamedMutex() { close(); }
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Opens the mutex `name` (unlocked). created() tells whether no other
  // object of that name was open anywhere at that moment.
  bool open(const std::string& name);
  // Releases the lock if held and closes.
  void close();
  bool isOpen() const { return fd_ >= 0; }
  bool created() const { return created_; }

  // Waits until the mutex is this object's or `deadline` passes.
  bool lock(Deadline deadline);
  bool lockMs(int64_t timeoutMs) { return lock(Deadline::afterMs(timeoutMs)); }
  bool tryLock() { return lock(Deadline::afterMs(0)); }
  // Releases a lock held by this object; false when it held none.
  bool unlock();

  const std::string& lastError() const { return lastError_; }

 private:
  std::mutex stateLock_;
  std::condition_variable released_;
  bool held_ = false;  // this object holds (or is taking) the system lock
  int fd_ = -1;
  bool created_ = false;
  std::string lastError_;
};

// Parks a thread until another wakes it. A wake is a signal that stays set
// until a parked (or the next parking) thread takes it, so a wake that comes
// before the thread parks is never lost; several wakes before one park count
// once. shutdown() releases every parked thread now and every later park at
// once, so a worker can be told to end while it waits.
class Parker {
 public:
  // Waits for a wake and takes it. False when shut down.
  bool park();
  // As park(), for at most `timeoutMs`. False on time-out or shutdown.
  bool parkFor(int64_t timeoutMs);
  bool parkUntil(Deadline deadline);

  void wake();
  void shutdown();
  bool isShutdown() const;
  // Clears a pending wake and a shutdown.
  void reset();

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool signalled_ = false;
  bool shutdown_ = false;
};

// A block of bytes shared by every process that opens the same name, zeroed
// when created. existed() tells whether another object of that name was open
// somewhere when this one opened: a block whose last user ended (even by a
// crash) does not count as existing, and its bytes start from zero again. The
// last object to close removes the name.
//
// The bytes are not guarded: users agree among themselves who writes when.
class SharedMemoryBlock {
 public:
  SharedMemoryBlock() = default;
  ~SharedMemoryBlock() { close(); }
  SharedMemoryBlock(const SharedMemoryBlock&) = delete;
  SharedMemoryBlock& operator=(const SharedMemoryBlock&) = delete;

  // Creates or opens the block `name` with at least `bytes` bytes (1 or more).
  bool open(const std::string& name, size_t bytes);
  void close();
  bool isOpen() const { return data_ != nullptr; }
  bool existed() const { return existed_; }

  size_t size() const { return size_; }
  uint8_t* data() { return static_cast<uint8_t*>(data_); }
  const uint8_t* data() const { return static_cast<const uint8_t*>(data_); }
  // Copies bytes out of / into the block; false (nothing copied) when
  // [offset, offset + count) is not inside the block.
  bool read(size_t offset, void* out, size_t count) const;
  bool write(size_t offset, const void* in, size_t count);

  const std::string& lastError() const { return lastError_; }

 private:
  std::string name_;  // system name, "/..."
  int fd_ = -1;
  void* data_ = nullptr;
  size_t size_ = 0;
  bool existed_ = false;
  std::string lastError_;
};

}  // namespace zor::platform
