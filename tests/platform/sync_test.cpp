/*
 * Exercises the platform synchronisation primitives: the in-process Parker and the cross-process
 * NamedSemaphore, NamedMutex and SharedMemoryBlock. uniqueName gives each test its own object
 * name, and LockFileCleanup removes the lock files those objects leave behind. Pipe, forkChild and
 * exitCodeOf let a parent step through a scenario with a forked child, then read the child's
 * result from its exit code. Several children kill themselves with SIGKILL, so the tests show what
 * a process that never cleans up leaves for the next user.
 */
#include "zor/platform/sync.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace zor::platform {
namespace {

using Clock = std::chrono::steady_clock;

// The pid keeps names from concurrent test runs apart, and the counter keeps calls within one
// process apart. For example, pid 4242 gives "zor-test-sem-4242-0" and then "zor-test-sem-4242-1".
// The counter is static and atomic, so threads calling at once still get distinct numbers.
std::string uniqueName(const char* what) {
  static std::atomic<int> counter{0};
  return std::string("zor-test-") + what + "-" + std::to_string(::getpid()) + "-" +
         std::to_string(counter++);
}

// Named mutexes and semaphores leave their (empty) lock file behind by
// design; tests remove theirs so repeated runs do not pile them up.
struct LockFileCleanup {
  // The object name given to open; the destructor removes lock files named after it.
  std::string name;
  ~LockFileCleanup() {
    std::error_code ec;
    // Every pairing of the two directories and two prefixes is tried. The error_code overload
    // makes a missing file a silent no-op, where the throwing overload would throw from a
    // destructor.
    for (const char* dir : {"/dev/shm", "/tmp"}) {
      for (const char* kind : {"/zor-mutex.", "/zor-sem."}) {
        std::filesystem::remove(std::string(dir) + kind + name, ec);
      }
    }
  }
};

// Whole milliseconds, truncated. The timeout checks compare 100 ms waits against 90, leaving a
// margin below the nominal timeout.
int64_t msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A one-way byte channel between a parent and a forked child, for ordering
// steps across the two processes.
struct Pipe {
  // fds[0] is the read end and fds[1] the write end. The value -1 marks an end that was never
  // opened, so the destructor skips it.
  int fds[2] = {-1, -1};
  // EXPECT is used instead of ASSERT because a constructor cannot return early from the test. A
  // failed pipe leaves both ends at -1, so later send and receive calls fail.
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  // The ASSERT only returns from this helper, not from the calling test or child body.
  void send(char c) { ASSERT_EQ(::write(fds[1], &c, 1), 1); }
  // Blocks until a byte can be read. If read does not yield exactly one byte, it returns '\0',
  // which never matches the 't', 'l' or 'w' markers the tests expect.
  char receive() {
    char c = 0;
    return ::read(fds[0], &c, 1) == 1 ? c : '\0';
  }
};

// Runs `body` in a forked child whose exit code is its result.
template <typename Body>
pid_t forkChild(Body body) {
  // The child gets a copy of the whole test process, including the Pipes, names and open objects
  // that the lambda captures by reference.
  pid_t pid = ::fork();
  // _exit skips atexit handlers and static destructors. This keeps the child from running the test
  // framework's exit-time work a second time.
  if (pid == 0) ::_exit(body());
  return pid;
}

// Blocks until the child ends. A normal exit gives the child's code, and death by a signal gives
// 128 plus the signal number, so SIGKILL (9) yields 137. A failed wait or any other status gives
// -1.
int exitCodeOf(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Two wakes before any park collapse into one pending wake. The first park consumes it and returns
// true at once, and parkFor(0) then finds nothing and returns false.
TEST(Parker, AWakeBeforeTheParkIsKeptAndCountsOnce) {
  Parker parker;
  parker.wake();
  parker.wake();
  EXPECT_TRUE(parker.park());
  EXPECT_FALSE(parker.parkFor(0));

  // With no wake pending, parkFor returns false only after waiting out its timeout.
  auto start = Clock::now();
  EXPECT_FALSE(parker.parkFor(100));
  EXPECT_GE(msSince(start), 90);
}

TEST(Parker, NoWakeIsLostBetweenAJobAndTheNextPark) {
  // The worker finishes a job and parks; the next start may come at any
  // moment around that. A lost wake would leave the worker parked and the
  // round would time out.
  Parker start;
  Parker done;
  std::atomic<int> jobs{0};
  // Each true return from park counts one job and signals done. Once shutdown makes park return
  // false, the loop ends.
  std::thread worker([&] {
    while (start.park()) {
      ++jobs;
      done.wake();
    }
  });
  constexpr int kRounds = 500;
  int finished = 0;
  for (int i = 0; i < kRounds; ++i) {
    start.wake();
    // The 5 s timeout turns a lost wake into a failed round instead of a hang. Breaking out early
    // leaves finished below kRounds.
    if (!done.parkFor(5000)) break;
    ++finished;
  }
  // Releases the worker from its last park so that join can return.
  start.shutdown();
  worker.join();
  EXPECT_EQ(finished, kRounds);
  EXPECT_EQ(jobs.load(), kRounds);
}

TEST(Parker, ShutdownReleasesAParkedThreadAndEveryLaterPark) {
  Parker parker;
  std::atomic<bool> result{true};
  std::thread waiter([&] { result = parker.park(); });
  // Gives the waiter time to be parked before shutdown, so shutdown is shown releasing a thread
  // that is already waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  parker.shutdown();
  waiter.join();
  EXPECT_FALSE(result.load());
  EXPECT_TRUE(parker.isShutdown());
  // While shut down, park returns false even with a wake given.
  parker.wake();
  EXPECT_FALSE(parker.park());

  // The wake given while shut down does not survive reset: parkFor(0) right after finds nothing,
  // while a fresh wake is seen.
  parker.reset();
  EXPECT_FALSE(parker.parkFor(0));
  parker.wake();
  EXPECT_TRUE(parker.parkFor(0));
}

// open takes a name, an initial count and a maximum. a creates the semaphore with a count of 1. b
// finds it existing, so b's initial 0 is not applied.
TEST(NamedSemaphore, CountsUpToItsMaximumAndIsSharedByName) {
  const std::string name = uniqueName("sem");
  LockFileCleanup cleanup{name};
  NamedSemaphore a;
  ASSERT_TRUE(a.open(name, 1, 1)) << a.lastError();
  EXPECT_TRUE(a.created());
  NamedSemaphore b;
  ASSERT_TRUE(b.open(name, 0, 1)) << b.lastError();
  EXPECT_FALSE(b.created());  // the existing count (1) stays

  // b takes the single count, leaving 0, so a's wait runs out its 100 ms.
  EXPECT_TRUE(b.waitMs(0));
  auto start = Clock::now();
  EXPECT_FALSE(a.waitMs(100));
  EXPECT_GE(msSince(start), 90);
  // The count goes back to 1, and b's post fails at the maximum. a then takes the count, so b
  // finds 0.
  EXPECT_TRUE(a.post());
  EXPECT_FALSE(b.post());  // already at its maximum of 1
  EXPECT_TRUE(a.waitMs(0));
  EXPECT_FALSE(b.waitMs(0));

  EXPECT_TRUE(NamedSemaphore::unlink(name));
}

// Refused inputs are an empty name, a 201-character name, an initial count above the maximum, and
// a maximum of 0. A refused open leaves the object closed, and waitMs and post both fail.
TEST(NamedSemaphore, RefusesBadNamesAndCounts) {
  NamedSemaphore s;
  EXPECT_FALSE(s.open("", 1, 1));
  EXPECT_FALSE(s.open(std::string(201, 'n'), 1, 1));
  EXPECT_FALSE(s.open(uniqueName("sem"), 2, 1));
  EXPECT_FALSE(s.open(uniqueName("sem"), 0, 0));
  EXPECT_FALSE(s.lastError().empty());
  EXPECT_FALSE(s.isOpen());
  EXPECT_FALSE(s.waitMs(0));
  EXPECT_FALSE(s.post());
}

// Two semaphores starting at 0 form a handshake. The parent posts ping, the child waits on ping
// and then posts pong, and the parent waits on pong.
TEST(NamedSemaphore, PassesCountsBetweenProcesses) {
  const std::string ping = uniqueName("ping");
  const std::string pong = uniqueName("pong");
  LockFileCleanup cleanPing{ping};
  LockFileCleanup cleanPong{pong};
  NamedSemaphore toChild;
  NamedSemaphore toParent;
  ASSERT_TRUE(toChild.open(ping, 0, 1));
  ASSERT_TRUE(toParent.open(pong, 0, 1));

  pid_t child = forkChild([&] {
    NamedSemaphore in;
    NamedSemaphore out;
    // Each exit code names the failed step: 2 for open, 1 for the wait timing out, 3 for post.
    if (!in.open(ping, 0, 1) || !out.open(pong, 0, 1)) return 2;
    if (!in.waitMs(5000)) return 1;
    return out.post() ? 0 : 3;
  });
  // Gives the child time to open and wait. Pong must still be 0 here, because the child posts it
  // only after ping.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(toParent.waitMs(0));  // the child waits for us first
  EXPECT_TRUE(toChild.post());
  EXPECT_TRUE(toParent.waitMs(5000));
  EXPECT_EQ(exitCodeOf(child), 0);

  NamedSemaphore::unlink(ping);
  NamedSemaphore::unlink(pong);
}

// The child takes the only count and dies without posting it back. The next opener is reported as
// creating the semaphore anew and gets the full initial count, so the lost count does not starve
// later users.
TEST(NamedSemaphore, ACountTakenByAKilledUserIsBackForTheNextFirstUser) {
  const std::string name = uniqueName("sem");
  LockFileCleanup cleanup{name};
  Pipe taken;
  pid_t child = forkChild([&] {
    NamedSemaphore s;
    if (!s.open(name, 1, 1) || !s.waitMs(0)) return 1;
    taken.send('t');
    ::kill(::getpid(), SIGKILL);  // never posts its count back
    // Reached only if the kill did not end the process.
    return 2;
  });
  // The pipe makes the parent open the semaphore only after the child holds the count.
  ASSERT_EQ(taken.receive(), 't');
  EXPECT_EQ(exitCodeOf(child), 128 + SIGKILL);

  NamedSemaphore s;
  ASSERT_TRUE(s.open(name, 1, 1));
  EXPECT_TRUE(s.created());
  EXPECT_TRUE(s.waitMs(0));
  NamedSemaphore::unlink(name);
}

// Both objects here open the same name, and only the first to open reports created.
TEST(NamedMutex, ExcludesOtherObjectsThreadsAndProcesses) {
  const std::string name = uniqueName("mutex");
  LockFileCleanup cleanup{name};
  NamedMutex a;
  NamedMutex b;
  ASSERT_TRUE(a.open(name)) << a.lastError();
  ASSERT_TRUE(b.open(name)) << b.lastError();
  EXPECT_TRUE(a.created());
  EXPECT_FALSE(b.created());

  ASSERT_TRUE(a.lockMs(0));
  EXPECT_FALSE(b.tryLock());

  // A second thread on the same object waits for the first.
  std::atomic<int> sameObject{-1};
  // A second thread using the same object cannot take the lock the first thread holds. Its lockMs
  // times out after 50 ms and yields 0.
  std::thread other([&] { sameObject = a.lockMs(50) ? 1 : 0; });
  other.join();
  EXPECT_EQ(sameObject.load(), 0);

  Pipe tried;
  // The child must find the mutex existing and held. Exit code 2 means open failed or created it,
  // 1 means it locked at once, and 3 means its wait timed out.
  pid_t child = forkChild([&] {
    NamedMutex m;
    if (!m.open(name) || m.created()) return 2;
    if (m.tryLock()) return 1;
    tried.send('t');
    return m.lockMs(5000) ? 0 : 3;  // gets it once the parent lets go
  });
  // Unlocking only after the child's signal ensures tryLock saw the mutex held, so lockMs is the
  // call that waits.
  EXPECT_EQ(tried.receive(), 't');
  EXPECT_TRUE(a.unlock());
  // A second unlock fails because a no longer holds the mutex.
  EXPECT_FALSE(a.unlock());
  EXPECT_EQ(exitCodeOf(child), 0);  // the child's lock went with the child

  // The child exited without unlocking, yet b gets the mutex within 1 s.
  EXPECT_TRUE(b.lockMs(1000));
  // Closing b releases its lock, so a can take it. Once a also closes, no one has the name open,
  // and the next open is reported as created.
  b.close();
  EXPECT_TRUE(a.tryLock());
  a.close();

  NamedMutex fresh;
  ASSERT_TRUE(fresh.open(name));
  EXPECT_TRUE(fresh.created());  // no one else has it open any more
}

TEST(NamedMutex, AHolderThatDiesReleasesIt) {
  const std::string name = uniqueName("mutex");
  LockFileCleanup cleanup{name};
  Pipe locked;
  Pipe proceed;
  pid_t child = forkChild([&] {
    NamedMutex m;
    if (!m.open(name) || !m.lockMs(1000)) return 1;
    locked.send('l');
    // Holds the mutex until the parent has seen tryLock fail. Only then does the child die.
    proceed.receive();
    ::kill(::getpid(), SIGKILL);  // dies holding the mutex
    return 2;
  });
  ASSERT_EQ(locked.receive(), 'l');
  NamedMutex m;
  ASSERT_TRUE(m.open(name));
  EXPECT_FALSE(m.tryLock());
  proceed.send('p');
  EXPECT_EQ(exitCodeOf(child), 128 + SIGKILL);
  EXPECT_TRUE(m.lockMs(2000));
}

// A new block is zero-filled and reports existed false. A second opener with the same name and
// size sees existed true and the bytes written through the first.
TEST(SharedMemoryBlock, SecondOpenerSeesTheBlockExistsAndItsBytes) {
  const std::string name = uniqueName("shm");
  SharedMemoryBlock first;
  ASSERT_TRUE(first.open(name, 1024)) << first.lastError();
  EXPECT_FALSE(first.existed());
  ASSERT_EQ(first.size(), 1024u);
  for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first.data()[i], 0) << i;
  const uint32_t window = 0x00C0FFEE;
  ASSERT_TRUE(first.write(0, &window, sizeof window));

  SharedMemoryBlock second;
  ASSERT_TRUE(second.open(name, 1024));
  EXPECT_TRUE(second.existed());
  uint32_t seen = 0;
  ASSERT_TRUE(second.read(0, &seen, sizeof seen));
  EXPECT_EQ(seen, window);

  // Out-of-range access copies nothing.
  const uint32_t junk = 0xFFFFFFFF;
  // Offset 1022 plus 4 bytes runs past 1024, so the write is refused. Offset SIZE_MAX is refused
  // even though adding the length overflows. Offset 1020 plus 4 ends exactly at 1024 and is
  // accepted.
  EXPECT_FALSE(second.write(1022, &junk, sizeof junk));
  EXPECT_FALSE(second.read(SIZE_MAX, &seen, 2));
  EXPECT_TRUE(second.write(1020, &junk, sizeof junk));

  pid_t child = forkChild([&] {
    SharedMemoryBlock other;
    if (!other.open(name, 1024)) return 2;
    uint32_t value = 0;
    other.read(0, &value, sizeof value);
    return other.existed() && value == window ? 0 : 1;
  });
  EXPECT_EQ(exitCodeOf(child), 0);

  // Once every opener in every process has closed, the next open gets a fresh zeroed block with
  // existed false.
  first.close();
  second.close();
  SharedMemoryBlock again;
  ASSERT_TRUE(again.open(name, 1024));
  EXPECT_FALSE(again.existed());
  ASSERT_TRUE(again.read(0, &seen, sizeof seen));
  EXPECT_EQ(seen, 0u);
}

// The child creates the block, writes to it and dies without closing. The next opener still gets
// existed false and zero bytes, so a crashed user's block is not handed on.
TEST(SharedMemoryBlock, AUserThatCrashedDoesNotMakeItExist) {
  const std::string name = uniqueName("shm");
  Pipe written;
  pid_t child = forkChild([&] {
    SharedMemoryBlock block;
    if (!block.open(name, 64) || block.existed()) return 1;
    const uint32_t window = 0x1234;
    block.write(0, &window, sizeof window);
    written.send('w');
    ::kill(::getpid(), SIGKILL);  // no chance to close or remove the block
    return 2;
  });
  ASSERT_EQ(written.receive(), 'w');
  EXPECT_EQ(exitCodeOf(child), 128 + SIGKILL);

  SharedMemoryBlock block;
  ASSERT_TRUE(block.open(name, 64));
  EXPECT_FALSE(block.existed());
  uint32_t seen = 1;
  ASSERT_TRUE(block.read(0, &seen, sizeof seen));
  EXPECT_EQ(seen, 0u);
}

TEST(SharedMemoryBlock, RefusesBadNamesAndSizes) {
  SharedMemoryBlock block;
  EXPECT_FALSE(block.open("", 16));
  EXPECT_FALSE(block.open(uniqueName("shm"), 0));
  EXPECT_FALSE(block.isOpen());
  uint8_t byte = 0;
  EXPECT_FALSE(block.read(0, &byte, 1));
}

}  // namespace
}  // namespace zor::platform
