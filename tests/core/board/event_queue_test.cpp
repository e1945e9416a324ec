/*
 * Checks BoardEventQueue, where a worker thread blocks in handleWorkerEvent until the board thread
 * (here the test's main thread) runs the handler for its event through waitAndProcess or
 * processPending. A call from the board thread itself runs the handler at once. close() wakes
 * blocked workers without handling their events. hold() keeps other threads' events queued until
 * release().
 */
#include "board/event_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zor {
namespace {

using std::chrono::milliseconds;

TEST(BoardEventQueue, WorkersWaitUntilTheBoardThreadHandledTheirEvent) {
  std::vector<uint32_t> handled;
  std::thread::id handlerThread;
  BoardEventQueue queue([&](const void*, uint32_t event) {
    handlerThread = std::this_thread::get_id();
    handled.push_back(event);
  });
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    queue.handleWorkerEvent(nullptr, makeWorkerEvent(kEventProgress, 42));
    returned = true;
  });
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_FALSE(returned.load());  // not handled yet: still waiting
  // waitAndProcess returns false when its deadline passes with nothing handled, so the loop
  // repeats until the worker's event has run.
  while (!queue.waitAndProcess(platform::Deadline::afterMs(1000))) {
  }
  worker.join();
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(handlerThread, std::this_thread::get_id());
  EXPECT_EQ(handled, (std::vector<uint32_t>{makeWorkerEvent(kEventProgress, 42)}));
}

TEST(BoardEventQueue, EventsOnTheBoardThreadAreHandledAtOnceAndCloseReleasesWaiters) {
  int handled = 0;
  BoardEventQueue queue([&](const void*, uint32_t) { ++handled; });
  queue.handleWorkerEvent(nullptr, makeWorkerEvent(kEventStarted));
  EXPECT_EQ(handled, 1);

  std::thread worker([&] { queue.handleWorkerEvent(nullptr, makeWorkerEvent(kEventFailed)); });
  std::this_thread::sleep_for(milliseconds(20));
  queue.close();
  worker.join();  // would hang if close() left it waiting
  EXPECT_EQ(handled, 1);
}

TEST(BoardEventQueue, ManyWorkersKeepTheirOwnOrder) {
  std::vector<uint32_t> handled;
  BoardEventQueue queue([&](const void* worker, uint32_t event) {
    // Packs the worker's number into the top 8 bits and the event index into the low 24, so the
    // check below can split them again.
    handled.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(worker)) << 24 | event);
  });
  constexpr int kWorkers = 8, kEvents = 200;
  std::atomic<int> done{0};
  std::vector<std::thread> workers;
  for (int w = 1; w <= kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int e = 0; e < kEvents; ++e) {
        queue.handleWorkerEvent(reinterpret_cast<const void*>(static_cast<uintptr_t>(w)),
                                static_cast<uint32_t>(e));
      }
      ++done;
    });
  }
  while (done.load() < kWorkers) queue.waitAndProcess(platform::Deadline::afterMs(10));
  for (auto& t : workers) t.join();
  ASSERT_EQ(handled.size(), static_cast<size_t>(kWorkers * kEvents));
  // Sized one past kWorkers because worker numbers start at 1; each slot holds the index that the
  // worker's next event must carry.
  std::vector<int> next(kWorkers + 1, 0);
  for (uint32_t h : handled) {
    const int w = static_cast<int>(h >> 24);
    EXPECT_EQ(static_cast<int>(h & 0xFFFFFF), next[w]++);
  }
}

TEST(BoardEventQueue, AHeldQueueKeepsOtherThreadsEventsUntilReleased) {
  std::vector<uint32_t> handled;
  BoardEventQueue queue([&](const void*, uint32_t event) { handled.push_back(event); });
  std::atomic<bool> queued{false};
  queue.setNotifier([&] { queued = true; });
  queue.hold();
  std::thread worker([&] { queue.handleWorkerEvent(nullptr, makeWorkerEvent(kEventProgress)); });
  const auto limit = platform::Deadline::afterMs(10000);
  while (!queued.load() && !limit.expired()) std::this_thread::sleep_for(milliseconds(1));
  ASSERT_TRUE(queued.load());
  // While the queue is held, neither call hands out the queued event, and both report false.
  EXPECT_FALSE(queue.processPending());
  EXPECT_FALSE(queue.waitAndProcess(platform::Deadline::afterMs(10)));
  // The board's own thread is never held.
  queue.handleWorkerEvent(nullptr, makeWorkerEvent(kEventStarted));
  EXPECT_EQ(handled, std::vector<uint32_t>{makeWorkerEvent(kEventStarted)});

  EXPECT_TRUE(queue.release());  // someone asked meanwhile
  EXPECT_TRUE(queue.processPending());
  worker.join();
  EXPECT_EQ(handled.size(), 2u);
  // With nothing queued since the last release, a second release returns false.
  EXPECT_FALSE(queue.release());
}

}  // namespace
}  // namespace zor
