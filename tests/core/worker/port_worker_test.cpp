// The port worker's state: a job runs on the worker's thread until it ends
// or is stopped, the worker reads as idle only once the job has let go of
// its image file, and a start the moment a job ends runs with its own
// running flag.
#include "worker/port_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace zor {
namespace {

using namespace std::chrono_literals;

class Recorder : public WorkerEventSink {
 public:
  void handleWorkerEvent(const void* worker, uint32_t event) override {
    std::lock_guard lock(mutex_);
    senders.push_back(worker);
    events.push_back(event);
  }
  size_t count() {
    std::lock_guard lock(mutex_);
    return events.size();
  }
  std::mutex mutex_;
  std::vector<const void*> senders;
  std::vector<uint32_t> events;
};

// Waits up to five seconds for `done`.
template <typename Done>
bool waitFor(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class PortWorkerTest : public ::testing::Test {
 protected:
  PortWorkerTest() { test::writeFile(image_, "image"); }

  test::TempDir dir_;
  const std::string image_ = dir_.file("image.bin");
  Recorder sink_;
  int identity_ = 0;
};

TEST_F(PortWorkerTest, AJobRunsUntilStoppedAndTheWorkerIsIdleOnlyOnceItEnded) {
  std::atomic<bool> sawRunning{false};
  std::atomic<bool> release{false};
  PortWorker* self = nullptr;
  PortWorker worker(&identity_, &sink_, "test", [&] {
    sawRunning = self->running();
    self->emit(kEventStarted, 7);
    // The job goes on past the stop, as one finishing its frame would.
    waitFor([&] { return !self->running(); });
    waitFor([&] { return release.load(); });
  });
  self = &worker;
  ASSERT_TRUE(worker.idle());
  ASSERT_TRUE(worker.openImage(image_));
  worker.startJob();
  ASSERT_TRUE(waitFor([&] { return sink_.count() > 0; }));
  EXPECT_TRUE(sawRunning);
  EXPECT_FALSE(worker.idle());

  worker.stop();
  EXPECT_EQ(worker.state(), WorkerState::kStopping);
  EXPECT_FALSE(worker.idle());  // still finishing, the image still open
  release = true;
  ASSERT_TRUE(waitFor([&] { return worker.idle(); }));
  EXPECT_FALSE(worker.image().isOpen());
  EXPECT_EQ(sink_.senders.front(), &identity_);
  EXPECT_EQ(sink_.events.front(), makeWorkerEvent(kEventStarted, 7));
}

TEST_F(PortWorkerTest, AStartTheMomentAJobEndsKeepsItsRunningFlag) {
  std::atomic<int> jobs{0};
  std::atomic<int> ranStopped{0};
  PortWorker* self = nullptr;
  PortWorker worker(&identity_, &sink_, "test", [&] {
    if (!self->running()) ++ranStopped;
    ++jobs;
  });
  self = &worker;
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(waitFor([&] { return worker.idle(); }));
    ASSERT_TRUE(worker.openImage(image_));
    worker.startJob();
  }
  ASSERT_TRUE(waitFor([&] { return jobs.load() == 50 && worker.idle(); }));
  EXPECT_EQ(ranStopped.load(), 0);
  // A stop with no job running changes nothing.
  worker.stop();
  EXPECT_EQ(worker.state(), WorkerState::kIdle);
}

}  // namespace
}  // namespace zor
