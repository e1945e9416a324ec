// The boot download routine against the simulated boot ROM over real
// pseudo-terminals.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "boot_rom_phone.h"
#include "comm/Comm.h"
#include "comm/boot_job.h"
#include "log/run_log.h"
#include "temp_device_map.h"
#include "worker/port_byte.h"
#include "worker/worker_event.h"

namespace zor {
namespace {

using namespace std::chrono_literals;

struct EntrySpec {
  uint8_t type;
  uint32_t size;
  uint32_t loadAddress;
};

void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// A merged image file with random entry data; returns it as the check keeps it.
std::shared_ptr<CheckedImage> writeImage(const std::string& path,
                                         const std::vector<EntrySpec>& specs,
                                         std::vector<std::vector<uint8_t>>* dataOut = nullptr) {
  // The header is 220 fixed bytes plus one 16-byte table row per entry, so three entries give 268
  // bytes; entry data follows straight after it.
  const uint32_t headerLength = 220 + 16 * static_cast<uint32_t>(specs.size());
  std::vector<uint8_t> header(headerLength, 0);
  header[2] = static_cast<uint8_t>(specs.size());
  std::memcpy(&header[196], "1.0.0.1", 8);
  put32(header, 212, headerLength);
  std::mt19937 random(42);
  std::vector<uint8_t> file = header;
  uint64_t bootTotal = 0;
  uint32_t offset = headerLength;
  for (size_t i = 0; i < specs.size(); ++i) {
    const size_t at = 220 + 16 * i;
    header[at] = specs[i].type;
    put32(header, at + 4, specs[i].size);
    put32(header, at + 8, specs[i].loadAddress);
    put32(header, at + 12, offset);
    std::vector<uint8_t> data(specs[i].size);
    for (auto& b : data) b = static_cast<uint8_t>(random());
    file.insert(file.end(), data.begin(), data.end());
    if (dataOut) dataOut->push_back(data);
    offset += specs[i].size;
    if (specs[i].type == 1 || specs[i].type == 2) bootTotal += specs[i].size;
  }
  // The table rows were filled into `header` after `file` was seeded with the blank header, so the
  // finished header is copied over the front of `file` here.
  std::copy(header.begin(), header.end(), file.begin());
  test::writeFile(path, std::string(file.begin(), file.end()));
  // The written bytes must pass the same header parser the job relies on; the returned
  // CheckedImage takes the parsed header, and `tableOffset` matches the 220 used for the row
  // layout above.
  auto parsed = parseMergedImageHeader(file, file.size());
  EXPECT_TRUE(parsed.header.has_value());
  auto image = std::make_shared<CheckedImage>();
  image->path = path;
  image->header = *parsed.header;
  image->tableOffset = 220;
  image->bootBytes = bootTotal;
  return image;
}

// Keeps every event the job raises, in order; the mutex lets `events()` hand out a consistent copy
// whichever thread emitted.
class EventRecorder : public WorkerEventSink {
 public:
  void handleWorkerEvent(const void*, uint32_t event) override {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
  }
  std::vector<uint32_t> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<uint16_t> codes() const {
    std::vector<uint16_t> out;
    for (auto e : events()) out.push_back(workerEventCode(e));
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<uint32_t> events_;
};

// The boot job's running flag and events, as a worker would hold them.
class JobFlag : public JobSignals {
 public:
  // Stands in for a worker: the job and the BootSession lambda both poll `running()`, and
  // `set(false)` from another thread (see the stopper in the Stop test) ends the job; `emit` packs
  // code and value into one event for the recorder; byte counts are ignored.
  explicit JobFlag(WorkerEventSink& sink) : sink_(sink) {}
  bool running() const override { return running_.load(); }
  void emit(uint16_t code, uint16_t value) override {
    sink_.handleWorkerEvent(this, makeWorkerEvent(code, value));
  }
  void addBytesSent(uint64_t) override {}
  void set(bool running) { running_.store(running); }

 private:
  WorkerEventSink& sink_;
  std::atomic<bool> running_{false};
};

class BootDownload : public ::testing::Test {
 protected:
  // The run log lives in the test's temp directory so `log()` can search what the job wrote; it is
  // closed in TearDown so the next test can open a fresh one.
  void SetUp() override {
    ASSERT_TRUE(RunLog::instance().open(map_.dir().file("ZORLog.txt"), kLogInfo));
  }
  void TearDown() override { RunLog::instance().close(); }

  // Plugs a phone on COM5 and opens the worker's channel on it.
  void startPhone(const sim::BootRomFaults& faults = {}) {
    // The port is plugged and the phone started before the channel opens, so COM5 already exists
    // when `Open` looks it up; `Open` returns 1 on success.
    platform::VirtualSerialPort port;
    ASSERT_EQ(port.plug("\\Device\\Serial4", "COM5"), 0);
    phone_ = std::make_unique<sim::BootRomPhone>(std::move(port), faults);
    phone_->start();
    ASSERT_EQ(channel_.Open("COM5", 115200, 8192, 8192), 1);
  }

  // Runs the boot job on the open channel with the image at `path`.
  int runJob(const std::shared_ptr<CheckedImage>& image) {
    // The flag goes true before the session is built because both the session's lambda and the job
    // read it from the first frame on, and it goes false afterwards so nothing still polling sees
    // a running job. Tests expect the port byte 0xD5 for COM5.
    EXPECT_TRUE(file_.open(image->path));
    flag_.set(true);
    BootSession session(channel_, [this] { return flag_.running(); });
    const bool done = BootJob(session, flag_, file_).run(*image, portByteOf("COM5"));
    flag_.set(false);
    return done ? 1 : 0;
  }

  int download(const std::vector<EntrySpec>& specs,
               std::vector<std::vector<uint8_t>>* data = nullptr) {
    const auto path = map_.dir().file("image.bin");
    return runJob(writeImage(path, specs, data));
  }

  std::string log() const { return test::readFile(map_.dir().file("ZORLog.txt")); }
  // The search resumes one character past each hit, so overlapping matches count: "aa" in "aaa"
  // gives 2.
  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  // Members are destroyed in reverse order, so `phone_` goes first and the temp device map last;
  // `flag_` refers to `events_`, which must be declared before it.
  test::TempDeviceMap map_;
  EventRecorder events_;
  JobFlag flag_{events_};
  CComm channel_;
  JobFile file_;
  std::unique_ptr<sim::BootRomPhone> phone_;
};

TEST_F(BootDownload, SendsBothBootEntriesAndThePhoneRecordsThemExactly) {
  startPhone();
  std::vector<std::vector<uint8_t>> data;
  // Types 1 and 2 are the boot entries; the type-5 entry is in the image but never sent, so the
  // phone records exactly two entries.
  ASSERT_EQ(download({{1, 3000, 0x40000000}, {2, 1024, 0x40100000}, {5, 100, 0}}, &data), 1);
  // The phone is stopped before its snapshot is taken, so the record can no longer change.
  phone_->stop();
  auto rom = phone_->snapshot();
  ASSERT_EQ(rom.entries().size(), 2u);
  const auto& ramInit = rom.entries()[0];
  EXPECT_EQ(ramInit.command, 1);
  EXPECT_EQ(ramInit.loadAddress, 0x40000000u);
  EXPECT_EQ(ramInit.data, data[0]);
  EXPECT_TRUE(ramInit.complete);
  // A 1024-byte USB loader goes out as 1024 bytes and then the port byte alone.
  const auto& loader = rom.entries()[1];
  // The 1024 loader bytes plus the one port byte make 1025 announced bytes, in frames of 1024 and
  // 1.
  EXPECT_EQ(loader.announcedBytes, 1025u);
  EXPECT_EQ(loader.framePayloads, (std::vector<uint16_t>{1024, 1}));
  EXPECT_EQ(std::vector<uint8_t>(loader.data.begin(), loader.data.end() - 1), data[1]);
  EXPECT_EQ(rom.portByte(), 0xD5);

  // Events: answered, part 1, progress..., part 2, progress..., boot done;
  // the percentage climbs once from 0 to 100 across both entries.
  auto events = events_.events();
  // At least phone answered, two part starts and boot done must be there.
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events.front(), makeWorkerEvent(kEventPhoneAnswered));
  EXPECT_EQ(events[1], makeWorkerEvent(kEventPartStarts, 1));
  EXPECT_EQ(events.back(), makeWorkerEvent(kEventBootDone));
  int last = -1;
  std::vector<uint16_t> parts;
  for (auto e : events) {
    if (workerEventCode(e) == kEventProgress) {
      // Progress may repeat but never fall; `last` starts at -1 so a first value of 0 passes.
      EXPECT_GE(workerEventValue(e), last);
      last = workerEventValue(e);
    }
    if (workerEventCode(e) == kEventPartStarts) parts.push_back(workerEventValue(e));
  }
  EXPECT_EQ(last, 100);  // clamped although the port byte makes it 4025 of 4024
  EXPECT_EQ(parts, (std::vector<uint16_t>{1, 2}));
}

TEST_F(BootDownload, FrameBoundariesAndSequenceNumbers) {
  startPhone();
  // 256 full frames and one more: the 256th carries sequence 0, and an entry
  // of a multiple of 1024 ends with a full frame before its end frame.
  ASSERT_EQ(download({{1, 257 * 1024, 0x100}, {2, 10, 0x200}}), 1);
  phone_->stop();
  const sim::BootRom rom = phone_->snapshot();
  const auto& ramInit = rom.entries()[0];
  // 257 × 1024 = 263168 bytes give 257 full frames; frame i carries sequence (i + 1) mod 256, so
  // index 254 is 255, index 255 wraps to 0 and index 256 is 1.
  ASSERT_EQ(ramInit.frameSequences.size(), 257u);
  EXPECT_EQ(ramInit.frameSequences[254], 255);
  EXPECT_EQ(ramInit.frameSequences[255], 0);
  EXPECT_EQ(ramInit.frameSequences[256], 1);
  EXPECT_EQ(ramInit.framePayloads.back(), 1024);
  EXPECT_TRUE(ramInit.complete);
}

TEST_F(BootDownload, AnImageWithoutABootPartOnlyReportsBootDone) {
  startPhone();
  // Types 3 and 8 are not boot types, so no frame goes out and the only event is boot done.
  ASSERT_EQ(download({{3, 100, 0}, {8, 200, 0}}), 1);
  EXPECT_EQ(events_.codes(), (std::vector<uint16_t>{kEventBootDone}));
  EXPECT_EQ(phone_->framesSeen(), 0);
}

TEST_F(BootDownload, APhoneNotYetPoweredGetsTheFirstFrameAgainEverySecond) {
  sim::BootRomFaults faults;
  faults.silentUntilPowered = 2500ms;
  startPhone(faults);
  auto started = std::chrono::steady_clock::now();
  // The phone stays silent for 2.5 s; the job must keep resending its first frame through the read
  // time-outs rather than fail, so the run takes at least 2 s and logs two or more empty reads.
  ASSERT_EQ(download({{1, 100, 0}, {2, 100, 0}}), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 2000ms);
  EXPECT_GE(count(log(), "CommRecv time out. llRecvLen = 0"), 2u);
  EXPECT_EQ(events_.codes().back(), kEventBootDone);
}

TEST_F(BootDownload, StopDuringTheFirstFrameWaitEndsWithoutFailure) {
  sim::BootRomFaults faults;
  faults.silentUntilPowered = 1h;
  startPhone(faults);
  // Clearing the atomic flag from a second thread is the only way this job can end, since the
  // phone stays silent for an hour.
  std::thread stopper([this] {
    std::this_thread::sleep_for(300ms);
    flag_.set(false);
  });
  auto started = std::chrono::steady_clock::now();
  const auto path = map_.dir().file("image.bin");
  EXPECT_EQ(runJob(writeImage(path, {{1, 100, 0}, {2, 100, 0}})), 0);
  // Joined before the checks so the thread never outlives the fixture it captures.
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);  // at most one read time-out
  // A stopped job raises no event at all, not even a failure.
  EXPECT_TRUE(events_.codes().empty());
}

// Answers that cost an attempt: NAK and unknown bytes are retried, three
// tries a frame; the fourth bad answer in a row fails the job.
struct RetryCase {
  // Appended to the suite name through the lambda at the instantiation, so it may hold only
  // letters, digits and underscores.
  const char* name;
  sim::BootRomFaults faults;
  // What `runJob` must return: 1 when the job completes, 0 when it fails.
  int result;
};

// Combines the fixture's helpers with a RetryCase parameter.
class BootDownloadRetries : public BootDownload, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(BootDownloadRetries, BadAnswersCostAnAttempt) {
  startPhone(GetParam().faults);
  EXPECT_EQ(download({{1, 2048, 0}, {2, 100, 0}}), GetParam().result);
  auto codes = events_.codes();
  if (GetParam().result == 1) {
    // On a wrong result, the log and the phone's last refusal are printed to show why.
    EXPECT_EQ(codes.back(), kEventBootDone) << log() << phone_->snapshot().lastRefusal();
  } else {
    EXPECT_EQ(codes.back(), kEventFailed);
    // The job fails exactly once; a second failed event would mean it went on after failing.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kEventFailed), 1);
  }
}

// The phone answers NAK to `count` frames in a row, starting with frame `from`.
sim::BootRomFaults naks(int from, int count) {
  sim::BootRomFaults f;
  f.nakFrom = from;
  f.nakCount = count;
  return f;
}
sim::BootRomFaults unknownAt(int frame) {
  sim::BootRomFaults f;
  f.unknownAnswerAt = frame;
  return f;
}

// Five NAKs on the first header still succeed, two on a data frame succeed, three on one fail the
// job, and a single unknown byte is retried.
INSTANTIATE_TEST_SUITE_P(Answers, BootDownloadRetries,
                         ::testing::Values(RetryCase{"first_header_naks_are_endless", naks(1, 5),
                                                     1},
                                           RetryCase{"two_naks_on_a_data_frame", naks(2, 2), 1},
                                           RetryCase{"three_naks_fail", naks(2, 3), 0},
                                           RetryCase{"unknown_byte_is_retried", unknownAt(3), 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The phone vanishes at frame 3, so the job must fail without waiting out its retries.
TEST_F(BootDownload, AnUnpluggedPhoneFailsTheFrameAtOnce) {
  sim::BootRomFaults faults;
  faults.unplugAt = 3;
  startPhone(faults);
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(download({{1, 4096, 0}, {2, 100, 0}}), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);  // no retries on a dead line
  EXPECT_EQ(events_.codes().back(), kEventFailed);
  auto text = log();
  // Which side notices first depends on timing: a receive returning -1 or a failed send, so either
  // log line is accepted.
  EXPECT_TRUE(text.find("CommRecv failed. llRecvLen = -1") != std::string::npos ||
              text.find("CommSend failed.") != std::string::npos)
      << text;
}

}  // namespace
}  // namespace zor
