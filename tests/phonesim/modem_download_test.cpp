// The modem worker against a simulated phone running its USB loader, over
// real pseudo-terminals: whole jobs, block boundaries, the NXP5209 order and
// boot ROM, answer codes, the modem wait, the read-back and Stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "comm/Comm.h"
#include "comm/VCommDownload.h"
#include "image/image_check.h"
#include "image/platform.h"
#include "image_builder.h"
#include "log/run_log.h"
#include "recording_operator.h"
#include "temp_device_map.h"
#include "usb_loader_phone.h"

namespace zor {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using Event = std::pair<uint16_t, uint16_t>;  // code, value

class EventRecorder : public WorkerEventSink {
 public:
  // Records under the lock, then calls `onEvent` after releasing it, so the hook may call
  // `events()` or worker methods without deadlocking.
  void handleWorkerEvent(const void* worker, uint32_t event) override {
    {
      std::lock_guard lock(mutex_);
      events_.emplace_back(workerEventCode(event), workerEventValue(event));
    }
    // Called on the worker's thread while it waits, as the board would.
    if (onEvent) onEvent(worker, workerEventCode(event));
  }
  // Read on the worker's thread without a lock, so it must be set before the job starts.
  std::function<void(const void*, uint16_t)> onEvent;
  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Everything except the progress of the entries (event 8 below 0xFF00).
  std::vector<Event> milestones() const {
    std::vector<Event> out;
    for (const Event& e : events()) {
      if (e.first != kEventProgress || e.second >= 0xFF00) out.push_back(e);
    }
    return out;
  }
  // The values of part-start events in order; in these tests they are entry types.
  std::vector<uint16_t> partsStarted() const {
    std::vector<uint16_t> out;
    for (const Event& e : events()) {
      if (e.first == kEventPartStarts) out.push_back(e.second);
    }
    return out;
  }
  // Loops call this between cases so each case checks only its own events.
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }
  bool has(uint16_t code) const {
    auto all = events();
    return std::any_of(all.begin(), all.end(), [&](const Event& e) { return e.first == code; });
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

using test::RecordingOperator;

struct EntrySpec {
  uint8_t type;
  uint32_t size;
  // Defaults to 0 so specs such as {3, 10} need no address.
  uint32_t loadAddress = 0;
};

class ModemDownload : public ::testing::Test {
 protected:
  // Defaults are mode USB with no version verify and no GPS; the time-outs are cut to seconds so
  // failing cases end quickly.
  void SetUp() override {
    ASSERT_TRUE(RunLog::instance().open(map_.dir().file("ZORLog.txt"), kLogInfo));
    options_.image = map_.dir().file("image.bin");
    options_.downloadMode = kModeUsb;
    options_.verifyVer = 0;
    options_.flashGps = 0;
    timeouts_.frameAnswerMs = 1000;
    timeouts_.endOfBlockMs = 3000;
    timeouts_.scanEndOfBlockMs = 3000;
    timeouts_.modemFirstMs = 3000;
    timeouts_.modemNextMs = 1000;
    timeouts_.bootRomSettleMs = 10;
    timeouts_.readbackFirstMs = 3000;
    timeouts_.readbackNextMs = 1000;
  }
  // The worker goes first, while the phone still exists, then the phone; the log closes after both
  // are gone.
  void TearDown() override {
    worker_.reset();
    phone_.reset();
    RunLog::instance().close();
  }

  // The image as the image check passes it; fails the test when refused.
  void makeImage(const std::vector<EntrySpec>& specs, int platform = kPlatformQc6085) {
    // Builds the image and runs it through the same check the station uses; the worker only ever
    // sees the CheckedImage that check produces.
    test::ImageBuilder builder;
    builder.platform(platform);
    for (const auto& s : specs) builder.entry(s.type, s.size, s.loadAddress);
    imageBytes_ = builder.bytes();
    test::ImageBuilder::writeImage(options_.image, imageBytes_);
    ImageCheckOutcome outcome = checkImage(options_, operator_);
    ASSERT_TRUE(outcome.passed()) << outcome.reason;
    image_ = std::make_shared<CheckedImage>(std::move(*outcome.image));
  }

  // The bytes of entry `index` of the image (table order).
  Bytes entryData(size_t index) const {
    // Slices the written file by the checked header's offset and size; `at` throws on an index
    // past the table.
    const ImageEntry& e = image_->header.entries.at(index);
    return Bytes(imageBytes_.begin() + e.offset, imageBytes_.begin() + e.offset + e.size);
  }

  // A phone whose stored version is the image's own, so a verify passes.
  sim::UsbLoaderPhoneConfig phoneConfig() const {
    // Copies header bytes 3..33 (31 bytes) into the loader's stored version, so a version verify
    // compares equal.
    sim::UsbLoaderPhoneConfig config;
    const auto& header = image_->header.bytes;
    std::copy(header.begin() + 3, header.begin() + 34, config.loader.version.begin());
    return config;
  }

  void plugPhone(const sim::UsbLoaderPhoneConfig& config) {
    phone_.reset();  // its port leaves the map first
    platform::VirtualSerialPort port;
    ASSERT_EQ(port.plug("\\Device\\VQ_COM0", "COM12"), 0);
    phone_ = std::make_unique<sim::UsbLoaderPhone>(std::move(port), config);
    phone_->start();
  }

  CVCommDownload& worker() {
    // Created on first use with the current `timeouts_`; tests that change a time-out reset
    // `worker_` first so the new value takes effect.
    if (!worker_) {
      worker_ = std::make_unique<CVCommDownload>(&events_, &operator_);
      worker_->setTimeouts(timeouts_);
    }
    return *worker_;
  }

  std::shared_ptr<const JobContext> job() const {
    // Options, factory flags and image are copied when the job is made, so later changes to
    // `options_` do not reach a job already started.
    auto context = std::make_shared<JobContext>();
    context->options = options_;
    context->ftm = ftm_;
    context->image = image_;
    return context;
  }

  // Polls every 5 ms; returns false if the worker is still busy after `limit`.
  bool waitIdle(std::chrono::milliseconds limit = 60s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!worker().IsIdle()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  // Runs one job on COM12 to its end.
  void runJob() {
    ASSERT_EQ(worker().Start("COM12", job()), 1);
    ASSERT_TRUE(waitIdle());
  }

  // Stops the phone so the snapshot is final; a test that uses the phone again afterwards must
  // start it again.
  sim::UsbLoader phoneRecord() {
    phone_->stop();
    return phone_->snapshot();
  }

  // Both are needed: a completed image with no failure event anywhere.
  bool succeeded() const { return events_.has(kEventImageComplete) && !events_.has(kEventFailed); }
  std::string log() const { return test::readFile(map_.dir().file("ZORLog.txt")); }

  test::TempDeviceMap map_;
  DownloadOptions options_;
  FtmFlags ftm_;
  ModemTimeouts timeouts_;
  Bytes imageBytes_;
  std::shared_ptr<const CheckedImage> image_;
  EventRecorder events_;
  RecordingOperator operator_;
  std::unique_ptr<sim::UsbLoaderPhone> phone_;
  std::unique_ptr<CVCommDownload> worker_;
};

TEST_F(ModemDownload, WholeJobInModeUsbSendsTheSelectedEntriesExactly) {
  options_.verifyVer = 1;
  options_.flashGps = 1;
  // In mode USB the type-1 boot entry is not sent, so the phone receives the table's entries 1 to
  // 4 (types 3, 7, 8 and 10).
  makeImage({{1, 700, 0x40000000},
             {3, 3000, 0x100},
             {7, 1500, 0x200},
             {8, 2048, 0x300},
             {10, 100, 0x400}});
  plugPhone(phoneConfig());
  runJob();
  ASSERT_TRUE(succeeded()) << worker().FailureText();

  const sim::UsbLoader phone = phoneRecord();
  // After the prepare commands and GPS come four end-of-block commands, one per entry, since each
  // entry fits in one block.
  EXPECT_EQ(phone.commands(),
            (Bytes{0 /*GetMode*/, 1 /*Selfcheck*/, 2 /*erase*/, 11 /*GPS*/, 4, 4, 4, 4}));
  ASSERT_EQ(phone.entries().size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const ImageEntry& sent = image_->header.entries[i + 1];
    const sim::ReceivedModemEntry& got = phone.entries()[i];
    EXPECT_EQ(got.type, sent.type);
    EXPECT_EQ(got.size, sent.size);
    EXPECT_EQ(got.loadAddress, sent.loadAddress);
    EXPECT_EQ(got.data, entryData(i + 1)) << "entry " << i;
    EXPECT_TRUE(got.complete());
  }
  // A single end-of-image record whose 4 matches the four entries sent.
  EXPECT_EQ(phone.endOfImageCounts(), Bytes{4});
  // Mode "USB": the phone keeps its hardware version and takes the image's date.
  ASSERT_EQ(phone.versionWrites().size(), 1u);
  const auto& header = image_->header.bytes;
  sim::VersionRecord expected{};
  std::copy(header.begin() + 3, header.begin() + 13, expected.begin());
  std::copy(header.begin() + 13, header.begin() + 34, expected.begin() + 10);
  EXPECT_EQ(phone.versionWrites()[0], expected);

  // Raw (code, value) pairs in order: one code 12 carrying each sent entry's type (3, 7, 8, 10),
  // the kept progress values, and code 10 last.
  const std::vector<Event> expectedMilestones{
      {3, 0},      {12, 3}, {9, 0},      {12, 7},     {9, 0},      {12, 8},     {9, 0},
      {12, 10},    {9, 0},  {8, 0xFF00}, {9, 0},      {8, 0xFF00}, {8, 0xFF32}, {8, 0xFF64},
      {8, 0xFF00}, {9, 0},  {8, 0xFF00}, {8, 0xFF32}, {8, 0xFF64}, {8, 0xFF64}, {10, 0}};
  EXPECT_EQ(events_.milestones(), expectedMilestones);
  // Entry progress climbs once to 100 over the selected entries.
  int last = -1;
  for (const Event& e : events_.events()) {
    if (e.first != kEventProgress || e.second >= 0xFF00) continue;
    EXPECT_GE(e.second, last);
    last = e.second;
  }
  EXPECT_EQ(last, 100);
  // A successful job leaves the failure text at its default.
  EXPECT_EQ(worker().FailureText(), kDefaultFailureText);
}

TEST_F(ModemDownload, BlockBoundaries) {
  // 256 full frames of type 8 make one block; one byte more a second block of
  // one frame; types 5 and 6 take 257 frames a block, the last numbered 0;
  // an empty entry has its header frame only.
  makeImage({{5, 263168}, {8, 1024 * 256}, {9, 1024 * 256 + 1}, {4, 0}});
  plugPhone(phoneConfig());
  runJob();
  ASSERT_TRUE(succeeded()) << worker().FailureText();
  const sim::UsbLoader phone = phoneRecord();
  ASSERT_EQ(phone.entries().size(), 4u);
  struct Expected {
    std::vector<size_t> blockFrames;
    uint8_t lastSequence;
  };
  // Per entry: frames in each block and the sequence of the last frame; the empty type-4 entry has
  // no blocks, so its sequence is not checked.
  const Expected expected[] = {{{257}, 0}, {{256}, 255}, {{256, 1}, 0}, {{}, 0}};
  for (size_t i = 0; i < 4; ++i) {
    const auto& blocks = phone.entries()[i].blocks;
    std::vector<size_t> sizes;
    for (const auto& b : blocks) sizes.push_back(b.size());
    EXPECT_EQ(sizes, expected[i].blockFrames) << "entry " << i;
    if (!blocks.empty()) {
      EXPECT_EQ(blocks.back().back(), expected[i].lastSequence);
    }
    EXPECT_EQ(phone.entries()[i].data, entryData(i));
  }
  // One end of block per block.
  EXPECT_EQ(std::count(phone.commands().begin(), phone.commands().end(), 4), 4);
}

TEST_F(ModemDownload, DownloadTypeAndNxp5209Order) {
  struct Case {
    int downloadType;
    std::vector<EntrySpec> entries;
    std::vector<uint16_t> order;
  };
  // The order column lists the entry types in the order their part-start events arrive; with AP
  // and modem, type 7 goes ahead of 3, 4 and 5.
  const Case cases[] = {
      {kTypeApModem, {{3, 10}, {4, 20}, {5, 30}, {7, 40}, {8, 50}}, {7, 3, 4, 5, 8}},
      {kTypeAp, {{3, 10}, {4, 20}, {5, 30}, {7, 40}, {8, 50}}, {3, 4, 5}},
      {kTypeModem, {{3, 10}, {4, 20}, {5, 30}, {6, 5}, {8, 50}, {7, 40}, {9, 60}}, {7, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.downloadType);
    options_.downloadType = c.downloadType;
    makeImage(c.entries, kPlatformNxp5209);
    auto config = phoneConfig();
    config.loader.nxp5209BootRom = true;
    plugPhone(config);
    // Each case gets fresh events and a fresh worker, so nothing from the previous job carries
    // over.
    events_.clear();
    worker_.reset();
    runJob();
    ASSERT_TRUE(succeeded()) << worker().FailureText();
    EXPECT_EQ(events_.partsStarted(), c.order);
    const sim::UsbLoader phone = phoneRecord();
    // Get mode and start IPL before, reset after: each written just before
    // the worker closes the port, and each arrived.
    EXPECT_EQ(phone.bootRomCommands(), (Bytes{5, 3, 4}));
    // Received entries are matched to the image by type, because the send order differs from table
    // order.
    for (size_t i = 0; i < phone.entries().size(); ++i) {
      const auto& got = phone.entries()[i];
      auto it = std::find_if(image_->header.entries.begin(), image_->header.entries.end(),
                             [&](const ImageEntry& e) { return e.type == got.type; });
      EXPECT_EQ(got.data, entryData(static_cast<size_t>(it - image_->header.entries.begin())));
    }
  }
}

TEST_F(ModemDownload, Nxp5209ModemWaitLeavesTheLastFifthToTheRestore) {
  makeImage({{3, 10}, {7, 40}}, kPlatformNxp5209);
  auto config = phoneConfig();
  config.loader.nxp5209BootRom = true;
  config.loader.modemProgress = {0x8E, 0x52, 0x8F, 0x84};
  plugPhone(config);
  runJob();
  ASSERT_TRUE(succeeded()) << worker().FailureText();
  const std::vector<Event> tail{{8, 0xFF00}, {9, 0},      {8, 0xFF28},
                                {8, 0xFF50}, {8, 0xFF64}, {10, 0}};
  auto milestones = events_.milestones();
  ASSERT_GE(milestones.size(), tail.size());
  // Only the last `tail.size()` milestones are compared: the modem wait and what follows it.
  EXPECT_EQ(std::vector<Event>(milestones.end() - static_cast<long>(tail.size()), milestones.end()),
            tail);
}

// A boot ROM reporting mode 0x42 stops the job before the loader gets any command; the failure
// text carries the mode in hex.
TEST_F(ModemDownload, ABootRomNotInDownloadModeFailsTheJob) {
  makeImage({{3, 10}}, kPlatformNxp5209);
  auto config = phoneConfig();
  config.loader.nxp5209BootRom = true;
  config.loader.bootRom.mode = 0x42;
  plugPhone(config);
  runJob();
  EXPECT_EQ(events_.milestones().back(), Event(kEventFailed, 0));
  EXPECT_EQ(worker().FailureText(), "UE not entry download mode!(Mode = 0x42)");
  EXPECT_EQ(phoneRecord().commands(), Bytes{});
}

TEST_F(ModemDownload, AnswerCodes) {
  struct Case {
    const char* name;
    int frame;  // 1 GetMode, 2 Selfcheck, 3 erase, 4 header, 5 first data frame
    uint8_t answer;
    bool succeeds;
    const char* failureText;
    const char* logText;
  };
  const Case cases[] = {
      {"port byte counts as ACK", 2, 0xD5, true, "Error!!!", "得到UE所用串口号."},
      {"check error is retried", 5, 0, true, "Error!!!", "加载数据校验错误."},
      {"unknown byte is retried", 4, 0x42, true, "Error!!!", "unknown response. recv 66"},
      {"write error fails at once", 5, 13, false, "Error!!!", "写FLASH错误."},
      {"erase failure names the command", 3, 12, false,
       "Erashflash cmd failed!Please look over log!", "擦除FLASH错误."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeImage({{3, 3000}});
    auto config = phoneConfig();
    config.faults.answerAt = c.frame;
    config.faults.answer = c.answer;
    plugPhone(config);
    events_.clear();
    worker_.reset();
    // The log is closed, deleted and reopened so `log().find` sees only this case's lines.
    RunLog::instance().close();
    std::remove(map_.dir().file("ZORLog.txt").c_str());
    ASSERT_TRUE(RunLog::instance().open(map_.dir().file("ZORLog.txt"), kLogInfo));
    runJob();
    EXPECT_EQ(succeeded(), c.succeeds);
    EXPECT_EQ(worker().FailureText(), c.failureText);
    EXPECT_NE(log().find(c.logText), std::string::npos) << log();
    // A port-byte answer must also raise the phone-on-USB event carrying that byte.
    if (c.answer == 0xD5) {
      auto all = events_.events();
      EXPECT_NE(std::find(all.begin(), all.end(), Event(kEventPhoneOnUsb, 0xD5)), all.end());
    }
    if (!c.succeeds) {
      // No second attempt after an answer that fails the frame.
      EXPECT_EQ(phone_->framesSeen(), c.frame);
      EXPECT_EQ(events_.milestones().back(), Event(kEventFailed, 0));
    }
    phone_.reset();
  }
}

// Each case scripts what the phone reports during the modem wait, and `tail` is what the job's
// events must end with.
TEST_F(ModemDownload, ModemWait) {
  struct Case {
    const char* name;
    Bytes progress;
    bool succeeds;
    const char* failureText;
    std::vector<Event> tail;
  };
  const Case cases[] = {
      {"100 % at once", {0x84}, true, "Error!!!", {{8, 0xFF00}, {9, 0}, {8, 0xFF64}, {8, 0xFF64}}},
      {"erase and forced download",
       {0x8F, 0x30, 0x8E, 0x84},
       true,
       "Error!!!",
       {{8, 0xFF00}, {9, 0}, {6, 0}, {8, 0xFF10}, {9, 0}, {8, 0xFF64}, {8, 0xFF64}}},
      {"transfer failure",
       {0x20, 0x10},
       false,
       "In CP downloading, Medom data transfer failed!Please look over log!",
       {{8, 0xFF00}, {9, 0}, {8, 0xFF00}, {11, 0}}},
      {"silence",
       {},
       false,
       "In CP downloading, CommRecv time out!Please look over log!",
       {{8, 0xFF00}, {9, 0}, {11, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeImage({{8, 100}});
    auto config = phoneConfig();
    config.loader.modemProgress = c.progress;
    plugPhone(config);
    events_.clear();
    worker_.reset();
    runJob();
    EXPECT_EQ(succeeded(), c.succeeds);
    EXPECT_EQ(worker().FailureText(), c.failureText);
    auto milestones = events_.milestones();
    // On success the final code 10 is dropped, so the tail covers the wait itself.
    if (c.succeeds) milestones.pop_back();  // event 10
    ASSERT_GE(milestones.size(), c.tail.size());
    EXPECT_EQ(
        std::vector<Event>(milestones.end() - static_cast<long>(c.tail.size()), milestones.end()),
        c.tail);
    phone_.reset();
  }
}

TEST_F(ModemDownload, UnansweredReadVersionInModeUsbGoesOnToTheEnd) {
  // A short answer time-out makes the unanswered read-version give up quickly; the job still
  // writes no version and sends one end of image.
  timeouts_.frameAnswerMs = 200;
  makeImage({{3, 100}});
  auto config = phoneConfig();
  config.faults.ignoredKinds = {modem::kReadVersion};
  plugPhone(config);
  runJob();
  ASSERT_TRUE(succeeded()) << worker().FailureText();
  const sim::UsbLoader phone = phoneRecord();
  EXPECT_TRUE(phone.versionWrites().empty());
  EXPECT_EQ(phone.endOfImageCounts(), Bytes{1});
}

TEST_F(ModemDownload, VersionMismatchFailsTheVerify) {
  options_.verifyVer = 1;
  makeImage({{3, 100}});
  auto config = phoneConfig();
  // Flipping one bit of byte 4 makes the phone's stored version differ from the image's.
  config.loader.version[4] ^= 0x01;  // another build number
  plugPhone(config);
  runJob();
  EXPECT_FALSE(succeeded());
  EXPECT_EQ(worker().FailureText(), "Verifying version number failed!");
}

TEST_F(ModemDownload, BootPartModesAskGetComWriteTheFactoryRecordAndTheVersion) {
  struct Case {
    // One choice per factory flag; `updateFlagWords` derives `flagWord` from them.
    std::array<int, kFtmFlagCount> choices;
    uint32_t summary;
  };
  const Case cases[] = {
      {{1, 1, 1, 1, 1, 1}, 0xFFFFFFFF},
      {{0, 1, 1, 1, 1, 1}, 0},           // not calibrated
      {{1, 1, 1, 1, 0, 1}, 0},           // MMI done and antenna to do
      {{1, 1, 0, 1, 0, 1}, 0xFFFFFFFF},  // board MMI still to do counts as tested
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary);
    options_.downloadMode = kModeComUsb;
    options_.setFTM = 1;
    ftm_.choice = c.choices;
    ftm_.updateFlagWords();
    makeImage({{1, 100}, {2, 100}, {3, 100}});
    auto config = phoneConfig();
    // The phone answers GetCom with 0xDC, which must arrive as the first milestone.
    config.loader.portByte = 0xDC;
    plugPhone(config);
    events_.clear();
    worker_.reset();
    runJob();
    ASSERT_TRUE(succeeded()) << worker().FailureText();
    EXPECT_EQ(events_.milestones().front(), Event(kEventPhoneOnUsb, 0xDC));
    const sim::UsbLoader phone = phoneRecord();
    EXPECT_EQ(phone.commands().at(1), modem::kCmdGetCom);
    ASSERT_EQ(phone.nvWrites().size(), 2u);
    const auto& record = phone.nvWrites()[0];
    EXPECT_EQ(record.address, 0x82000u);
    ASSERT_EQ(record.data.size(), 160u);
    for (int i = 0; i < kFtmFlagCount; ++i) {
      uint32_t word = 0;
      // The flag words sit little-endian from byte 136 on; six words take bytes 136..159, ending
      // exactly at the record's 160 bytes.
      for (int b = 0; b < 4; ++b) word |= uint32_t{record.data[136 + 4 * i + b]} << (8 * b);
      EXPECT_EQ(word, ftm_.flagWord[i]);
    }
    EXPECT_EQ(phone.nvWrites()[1].address, 0x81800u);
    // The second write holds the summary little-endian, e.g. 0xFFFFFFFF as FF FF FF FF.
    const Bytes summary{static_cast<uint8_t>(c.summary), static_cast<uint8_t>(c.summary >> 8),
                        static_cast<uint8_t>(c.summary >> 16),
                        static_cast<uint8_t>(c.summary >> 24)};
    EXPECT_EQ(phone.nvWrites()[1].data, summary);
    // The version record: hardware version, zero, date, zeros.
    ASSERT_EQ(phone.versionWrites().size(), 1u);
    sim::VersionRecord expected{};
    std::copy(image_->header.bytes.begin() + 3, image_->header.bytes.begin() + 34,
              expected.begin());
    EXPECT_EQ(phone.versionWrites()[0], expected);
    phone_.reset();
  }
}

TEST_F(ModemDownload, ScanFlashScansAtTheEndOfEachEntry) {
  options_.scanFlash = 1;
  // 256 × 1024 + 1 bytes make two blocks for the type-8 entry.
  makeImage({{8, 1024 * 256 + 1}, {3, 10}});
  plugPhone(phoneConfig());
  std::vector<std::string> writingTexts;
  // Runs on the worker's thread at each writing event; `writingTexts` is read only after `runJob`
  // has waited for the worker to go idle.
  events_.onEvent = [&](const void*, uint16_t code) {
    if (code == kEventWriting) writingTexts.push_back(worker().WritingText());
  };
  runJob();
  ASSERT_TRUE(succeeded()) << worker().FailureText();
  EXPECT_EQ(phoneRecord().commands().at(1), modem::kCmdScanFlash);
  // Block ends of the two entries, then the modem wait.
  ASSERT_GE(writingTexts.size(), 3u);
  EXPECT_EQ(writingTexts[0], kWritingFlashText);
  EXPECT_EQ(writingTexts[1], kScanningFlashText);
  EXPECT_EQ(writingTexts[2], kScanningFlashText);
}

// Stands in for the test framework's keeper of the NV data.
class FakeNvKeeper : public NvKeeper {
 public:
  // `calls` is held by reference, so the test's vector must outlive the keeper.
  explicit FakeNvKeeper(std::vector<std::string>& calls, std::optional<std::string> restoreFailure)
      : calls_(calls), restoreFailure_(std::move(restoreFailure)) {}
  void beginJob() override { calls_.push_back("begin"); }
  void backup(const NvJobLink& job) override { calls_.push_back("backup " + job.portName); }
  bool hasSections() const override { return true; }
  // Reports progress 0xFF5E through the job link, then returns the configured failure text;
  // nullopt means the restore succeeded.
  std::optional<std::string> restore(const NvJobLink& job) override {
    calls_.push_back("restore");
    job.progress(0xFF5E);
    return restoreFailure_;
  }

 private:
  std::vector<std::string>& calls_;
  std::optional<std::string> restoreFailure_;
};

TEST_F(ModemDownload, Nxp5209NvKeeperIsCalledAroundTheDownload) {
  struct Case {
    std::optional<std::string> restoreFailure;
    Bytes bootRomCommands;
  };
  // When the restore fails, the trailing boot-ROM command 4 never goes out.
  const Case cases[] = {{std::nullopt, {5, 3, 4}}, {"Restore NV failed!", {5, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.restoreFailure.value_or("restored"));
    makeImage({{3, 10}, {7, 40}}, kPlatformNxp5209);
    auto config = phoneConfig();
    config.loader.nxp5209BootRom = true;
    plugPhone(config);
    events_.clear();
    worker_.reset();
    std::vector<std::string> calls;
    worker().setNvKeeper(std::make_unique<FakeNvKeeper>(calls, c.restoreFailure));
    runJob();
    // The keeper is called in this order, with the job's port name passed to backup.
    EXPECT_EQ(calls, (std::vector<std::string>{"begin", "backup COM12", "restore"}));
    EXPECT_EQ(succeeded(), !c.restoreFailure);
    auto all = events_.events();
    EXPECT_NE(std::find(all.begin(), all.end(), Event(kEventProgress, 0xFF5E)), all.end());
    if (c.restoreFailure) {
      EXPECT_EQ(worker().FailureText(), *c.restoreFailure);
    }
    EXPECT_EQ(phoneRecord().bootRomCommands(), c.bootRomCommands);
  }
}

TEST_F(ModemDownload, Probe) {
  makeImage({{1, 10}, {3, 10}});
  // The context has options only; no image is needed to probe.
  JobContext context;
  context.options = options_;
  // No such port.
  EXPECT_EQ(worker().Probe("COM12", context), 0);

  auto config = phoneConfig();
  config.loader.portByte = 0xD9;
  plugPhone(config);
  // Mode "USB": opening the port is enough.
  EXPECT_EQ(worker().Probe("COM12", context), 1);
  EXPECT_TRUE(phoneRecord().commands().empty());
  // `phoneRecord` stopped the phone, so it is started again for the next probe.
  phone_->start();
  // Mode "USB+USB": GetCom, whose port byte goes out as event 5.
  context.options.downloadMode = kModeUsbUsb;
  EXPECT_EQ(worker().Probe("COM12", context), 1);
  EXPECT_EQ(events_.events(), (std::vector<Event>{{kEventPhoneOnUsb, 0xD9}}));
  EXPECT_EQ(worker().PortName(), "COM12");
  phone_.reset();

  // A phone still in its boot ROM does not answer GetCom.
  timeouts_.frameAnswerMs = 100;
  worker_.reset();
  // The phone ignores every frame from the first on.
  config.faults.silentFrom = 1;
  plugPhone(config);
  EXPECT_EQ(worker().Probe("COM12", context), 0);
  EXPECT_EQ(worker().FailureText(), "GetCom cmd failed!Please look over log!");
  // The next job starts from "Error!!!" again.
  worker().ResetFailureText();
  EXPECT_EQ(worker().FailureText(), kDefaultFailureText);
}

TEST_F(ModemDownload, ReadBack) {
  struct Case {
    const char* name;
    int shortBlockAt;
    Bytes answers;
  };
  const Case cases[] = {
      {"three blocks", 0, {0xAA, 0xAA, 0xAA}},
      {"a short block is refused and not written", 2, {0xAA, 0x55, 0xAA, 0xAA}},
  };
  // Run mode 1 reads the flash back after prepare instead of downloading entries.
  options_.runMode = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeImage({{3, 10}});
    auto config = phoneConfig();
    config.readBackBlocks = 3;
    config.faults.shortBlockAt = c.shortBlockAt;
    plugPhone(config);
    const std::string out = map_.dir().file("COM12.nb0");
    // The output file is filled with old text first, to prove the read-back replaces it.
    test::writeFile(out, "old content that must go");
    operator_.savePath = out;
    events_.clear();
    worker_.reset();
    runJob();
    EXPECT_EQ(events_.milestones().back(), Event(kEventImageComplete, 0));
    EXPECT_FALSE(events_.has(kEventFailed));
    const std::string file = test::readFile(out);
    const Bytes flash = sim::UsbLoaderPhone::flashContents(3);
    EXPECT_EQ(Bytes(file.begin(), file.end()), flash);
    EXPECT_EQ(phone_->readBack().answers, c.answers);
    EXPECT_TRUE(phone_->readBack().ended);
    EXPECT_EQ(operator_.progressText, "Now is reading(3KB)......");
    EXPECT_TRUE(operator_.progressShown && operator_.progressClosed);
    EXPECT_EQ(operator_.lastRequest.defaultExtension, "nb0");
    EXPECT_EQ(operator_.lastRequest.portName, "COM12");
    // Prepare ran in full before the read command.
    EXPECT_EQ(phoneRecord().commands(), (Bytes{0, 1, 2, modem::kCmdReadFlash}));
    phone_.reset();
  }

  // The operator cancels the save dialog.
  operator_.savePath.reset();
  plugPhone(phoneConfig());
  events_.clear();
  runJob();
  EXPECT_EQ(events_.milestones().back(), Event(kEventFailed, 0));
}

TEST_F(ModemDownload, StopEndsTheJobWithoutFailure) {
  // Once during the entries, once during a modem wait the station would keep
  // up for two minutes: the worker is idle again within a second.
  struct Case {
    const char* name;
    Bytes progress;
  };
  for (const Case& c : {Case{"entries", {0x84}}, Case{"modem wait", {0x20}}}) {
    SCOPED_TRACE(c.name);
    // Two-minute modem time-outs mean only Stop can end the wait within the one second allowed.
    timeouts_.modemFirstMs = 120000;
    timeouts_.modemNextMs = 120000;
    makeImage({{8, 2048 * 1024}});
    auto config = phoneConfig();
    config.loader.modemProgress = c.progress;
    plugPhone(config);
    events_.clear();
    worker_.reset();
    ASSERT_EQ(worker().Start("COM12", job()), 1);
    const auto limit = std::chrono::steady_clock::now() + 20s;
    auto reached = [&] {
      // A 2048 KiB entry takes 2048 frames, so 20 frames seen is well inside the entries; in the
      // other case the end of image marks the start of the modem wait.
      if (c.progress[0] == 0x84) return phone_->framesSeen() >= 20;
      return !phone_->snapshot().endOfImageCounts().empty();
    };
    while (!reached()) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit);
      std::this_thread::sleep_for(5ms);
    }
    // Let the worker settle into the modem wait it is to be stopped in.
    if (c.progress[0] != 0x84) std::this_thread::sleep_for(100ms);
    const auto stopped = std::chrono::steady_clock::now();
    worker().Stop();
    ASSERT_TRUE(waitIdle(10s));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 1s);
    // A stopped job reports neither failure nor completion.
    EXPECT_FALSE(events_.has(kEventFailed));
    EXPECT_FALSE(events_.has(kEventImageComplete));
    phone_.reset();
  }
}

TEST_F(ModemDownload, StartAndPortFailures) {
  // The image file went away after the check.
  makeImage({{3, 10}});
  // The image is deleted after the check passes, so Start itself fails: one start-failed event, a
  // message naming the file, and the worker idle.
  std::remove(options_.image.c_str());
  EXPECT_EQ(worker().Start("COM12", job()), 0);
  EXPECT_EQ(events_.events(), (std::vector<Event>{{kEventStartFailed, 0}}));
  ASSERT_EQ(operator_.messages.size(), 1u);
  EXPECT_NE(operator_.messages[0].find(options_.image), std::string::npos);
  EXPECT_TRUE(worker().IsIdle());

  // The port is gone by the time the job opens it: event 1, text untouched.
  makeImage({{3, 10}});
  events_.clear();
  // No phone has been plugged yet, so COM12 is not in the map when the job opens it.
  runJob();
  EXPECT_EQ(events_.events(),
            (std::vector<Event>{{kEventPhoneAnswered, 0}, {kEventPortUnavailable, 0}}));
  EXPECT_EQ(worker().FailureText(), kDefaultFailureText);

  // Unplugged in the middle of the entries.
  auto config = phoneConfig();
  // The phone disappears at frame 30 of the 100-frame entry.
  config.faults.unplugAt = 30;
  plugPhone(config);
  makeImage({{8, 100 * 1024}});
  events_.clear();
  runJob();
  EXPECT_EQ(events_.milestones().back(), Event(kEventFailed, 0));
}

// Counts the entries under /proc/self/fd; the iterator's own descriptor is counted in both calls,
// so the before and after counts stay comparable.
size_t openDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++n;
  }
  return n;
}

TEST_F(ModemDownload, JobsInARowLeaveNoDescriptorBehind) {
  options_.runMode = 0;
  makeImage({{3, 2000}, {8, 100}});
  // The worker is created before the baseline, so its own descriptors are already counted.
  worker();
  const size_t before = openDescriptors();
  for (int i = 0; i < 50; ++i) {
    // A fresh phone each time; every fifth fails half-way (an error answer).
    auto config = phoneConfig();
    // Jobs 4, 9, 14, … get error answer 13 at frame 5, so ten of the fifty fail part-way.
    if (i % 5 == 4) {
      config.faults.answerAt = 5;
      config.faults.answer = 13;
    }
    plugPhone(config);
    events_.clear();
    runJob();
    ASSERT_EQ(succeeded(), i % 5 != 4) << "job " << i;
  }
  // The last phone's pseudo-terminal is closed before the final count.
  phone_.reset();
  EXPECT_EQ(openDescriptors(), before);
}

TEST(SerialChannel, ACommandWrittenJustBeforeCloseLeavesTheLine) {
  test::TempDeviceMap map;
  platform::VirtualSerialPort phone;
  ASSERT_EQ(phone.plug("\\Device\\Serial0", "COM1"), 0);
  CComm channel;
  const Bytes command{0x83, 0xAA, 0x03, 0x00};
  for (int round = 0; round < 20; ++round) {
    ASSERT_EQ(channel.Open("COM1", 115200, 8192, 8192), 1);
    // Closing straight after the send must not drop the bytes; twenty rounds give a timing loss
    // the chance to show.
    ASSERT_EQ(channel.CommSend(command.data(), command.size()), 4);
    channel.Close();
    // Reopening (which purges what the phone sent) must not lose it either.
    ASSERT_EQ(channel.Open("COM1", 115200, 8192, 8192), 1);
    channel.Close();
    Bytes got(4);
    // The phone must read all four bytes within one second, despite the close and the reopen.
    ASSERT_EQ(phone.readExactly(got.data(), got.size(), platform::Deadline::afterMs(1000)), 4);
    EXPECT_EQ(got, command);
  }
}

}  // namespace
}  // namespace zor
