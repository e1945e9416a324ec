// Whole download jobs: the board with its twenty workers against simulated
// phones on real pseudo-terminals, in each download mode.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "board/download_board.h"
#include "image/entry_types.h"
#include "image/image_check.h"
#include "image/platform.h"
#include "image_builder.h"
#include "log/run_log.h"
#include "recording_operator.h"
#include "simulated_phone.h"
#include "temp_device_map.h"
#include "zor/platform/system.h"

namespace zor {
namespace {

using namespace std::chrono_literals;

class EventLog : public BoardObserver {
 public:
  void workerEventHandled(int row, uint16_t code, uint16_t value) override {
    events.push_back({row, code, value});
  }
  struct Entry {
    int row;
    uint16_t code, value;
  };
  std::vector<Entry> events;
};

class BoardJob : public ::testing::Test {
 protected:
  void SetUp() override { RunLog::instance().open(map_.dir().file("ZORLog.txt"), kLogError); }
  void TearDown() override {
    board_.reset();
    phones_.clear();
    RunLog::instance().close();
  }

  // An image with a boot part (unless `usbOnly`) and AP and CP entries.
  std::shared_ptr<JobContext> makeJob(int mode, int rows, int platform = kPlatformQc6085,
                                      bool usbOnly = false) {
    test::ImageBuilder builder;
    if (!usbOnly) builder.entry(kEntryRamInit, 3000, 0x1000).entry(kEntryUsbLoad, 5000, 0x2000);
    builder.entry(kEntryXldr, 4096, 0x10)
        .entry(kEntryIpl, 1500, 0x20)
        .entry(kEntryFlash, 300000, 0x30)
        .entry(kEntryCpLoad, platform == kPlatformNxp5209 ? 5248 : 2048, 0x40)
        .entry(kEntryCp, 70000, 0x50)
        .platform(platform)
        .version("1.2.3.4");
    imageBytes_ = builder.bytes();
    const std::string path = map_.dir().file("image.bin");
    builder.writeTo(path);

    auto job = std::make_shared<JobContext>();
    job->options.image = path;
    job->options.downloadMode = mode;
    job->options.comUsbNum = rows;
    job->options.autoPolling = 0;
    job->options.verifyVer = 0;
    auto outcome = checkImage(job->options, operator_);
    EXPECT_TRUE(outcome.passed()) << outcome.reason;
    job->image = std::make_shared<CheckedImage>(*outcome.image);
    return job;
  }

  sim::SimulatedPhone& addPhone(sim::SimulatedPhoneConfig config) {
    phones_.push_back(std::make_unique<sim::SimulatedPhone>(std::move(config)));
    EXPECT_EQ(phones_.back()->start(), 0);
    return *phones_.back();
  }

  void startBoard(std::shared_ptr<JobContext> job) {
    board_ = std::make_unique<DownloadBoard>(operator_, &events_);
    board_->setJob(std::move(job));
    board_->buildRows();
    board_->run();
  }

  // Drives the board as a front end does until `done` or the time is up;
  // ticks faster than once a second to keep the tests short.
  bool driveUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
    auto deadline = platform::Deadline::after(limit);
    board_->setTickPeriod(200ms);
    while (!deadline.expired()) {
      board_->service(platform::Deadline::afterMs(20));
      if (done()) return true;
    }
    return false;
  }

  bool everyRowEnded() const { return board_->everyRowEndedOneJob(); }

  // What a phone's USB loader received equals the image's type 3-12 entries.
  void expectPhoneHoldsImage(const sim::SimulatedPhone& phone, std::vector<uint8_t> order = {}) {
    auto record = phone.usbRecord();
    ASSERT_TRUE(record.has_value());
    auto parsed = parseMergedImageHeader(imageBytes_, imageBytes_.size());
    ASSERT_TRUE(parsed.header);
    std::vector<uint8_t> sentTypes;
    for (const auto& got : record->entries()) sentTypes.push_back(got.type);
    if (order.empty()) {
      for (const auto& e : parsed.header->entries) {
        if (isDownloadEntry(e.type)) order.push_back(e.type);
      }
    }
    EXPECT_EQ(sentTypes, order);
    for (const auto& got : record->entries()) {
      for (const auto& e : parsed.header->entries) {
        if (e.type != got.type) continue;
        std::vector<uint8_t> expected(imageBytes_.begin() + e.offset,
                                      imageBytes_.begin() + e.offset + e.size);
        EXPECT_EQ(got.data, expected) << "type " << int(got.type);
      }
    }
  }

  std::string comCell(int row) const { return comCellText(board_->row(row)); }

  test::TempDeviceMap map_;
  test::RecordingOperator operator_;
  EventLog events_;
  std::vector<uint8_t> imageBytes_;
  std::vector<std::unique_ptr<sim::SimulatedPhone>> phones_;
  std::unique_ptr<DownloadBoard> board_;
};

sim::SimulatedPhoneConfig usbPhone(int n) {
  sim::SimulatedPhoneConfig config;
  config.mode = kModeUsb;
  config.usbPort = "COM" + std::to_string(40 + n);
  return config;
}

TEST_F(BoardJob, UsbModeOnePhone) {
  auto job = makeJob(kModeUsb, 1, kPlatformQc6085, true);
  auto& phone = addPhone(usbPhone(0));
  startBoard(job);
  ASSERT_TRUE(driveUntil([&] { return everyRowEnded(); }));
  EXPECT_EQ(board_->row(0).result, kResultSuccess);
  EXPECT_EQ(comCell(0), "(V)COM40");
  EXPECT_EQ(board_->total(), 1u);
  EXPECT_EQ(board_->errors(), 0u);
  expectPhoneHoldsImage(phone);
  // Events of row 1 in the order the workers sent them.
  std::vector<uint16_t> codes;
  for (const auto& e : events_.events) {
    if (e.code != kEventProgress && e.code != kEventPartStarts) codes.push_back(e.code);
  }
  EXPECT_EQ(codes.front(), kEventPhoneAnswered);
  EXPECT_EQ(codes.back(), kEventImageComplete);
}

TEST_F(BoardJob, UsbModeEightPhonesAtOnce) {
  auto job = makeJob(kModeUsb, 8, kPlatformQc6085, true);
  for (int i = 0; i < 8; ++i) addPhone(usbPhone(i));
  startBoard(job);
  ASSERT_TRUE(driveUntil([&] { return everyRowEnded(); }, 60s));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(board_->row(i).result, kResultSuccess) << i;
  EXPECT_EQ(board_->total(), 8u);
  for (auto& phone : phones_) expectPhoneHoldsImage(*phone);
}

// "COM+USB" with COM1, COM2 and eight configured ports: ten rows, the
// most there are. Returns the rows' boot ports in row order.
std::vector<std::string> useTenBootPorts(JobContext& job) {
  job.options.com1 = 1;
  job.options.com2 = 1;
  std::vector<std::string> bootPorts = {"COM1", "COM2"};
  for (int i = 0; i < 8; ++i) {
    job.options.customCom[static_cast<size_t>(i)] = "COM" + std::to_string(3 + i);
    bootPorts.push_back("COM" + std::to_string(3 + i));
  }
  return bootPorts;
}

TEST_F(BoardJob, ComUsbModeTenRowsEachPhoneHandedBackToItsBootPortsRow) {
  auto job = makeJob(kModeComUsb, 8);
  const std::vector<std::string> bootPorts = useTenBootPorts(*job);
  // Phones come back on USB in the reverse order of their boot ports, so
  // the rows that first see a USB port are not the phones' own rows.
  for (int i = 0; i < 10; ++i) {
    sim::SimulatedPhoneConfig config;
    config.mode = kModeComUsb;
    config.bootPort = bootPorts[static_cast<size_t>(i)];
    config.usbPort = "COM" + std::to_string(40 + i);
    config.reappearAfter = std::chrono::milliseconds(100 + 150 * (9 - i));
    addPhone(config);
  }
  startBoard(job);
  ASSERT_EQ(board_->rowCount(), 10);
  ASSERT_TRUE(driveUntil([&] { return everyRowEnded(); }, 90s));
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(board_->row(i).result, kResultSuccess) << i;
    EXPECT_EQ(comCell(i), bootPorts[static_cast<size_t>(i)] + "-(V)COM" + std::to_string(40 + i));
    auto boot = phones_[static_cast<size_t>(i)]->bootRecord();
    ASSERT_EQ(boot.entries().size(), 2u);
    const int number = std::stoi(bootPorts[static_cast<size_t>(i)].substr(3));
    EXPECT_EQ(boot.portByte(), 0xD0 + number);
    expectPhoneHoldsImage(*phones_[static_cast<size_t>(i)]);
  }
}

// Every phone that ends a job leaves exactly one line in the results file:
// where it was, what it got, and why it failed.
TEST_F(BoardJob, EveryEndedJobLeavesOneResultLine) {
  auto job = makeJob(kModeComUsb, 8);
  const std::vector<std::string> bootPorts = useTenBootPorts(*job);
  constexpr int kLost = 3;        // never comes back on USB: its row timer fails it
  constexpr int kModemFails = 6;  // its modem side reports a failure
  for (int i = 0; i < 10; ++i) {
    sim::SimulatedPhoneConfig config;
    config.mode = kModeComUsb;
    config.bootPort = bootPorts[static_cast<size_t>(i)];
    config.usbPort = "COM" + std::to_string(40 + i);
    config.neverReappears = i == kLost;
    if (i == kModemFails) config.modem.loader.modemProgress = {0x20, 0x30, 0x10};
    addPhone(config);
  }
  const std::string results = map_.dir().file("results.jsonl");
  board_ = std::make_unique<DownloadBoard>(operator_, &events_);
  board_->setResultsPath(results);
  board_->setRowTimeout(5s);
  board_->setJob(job);
  board_->buildRows();
  board_->run();
  ASSERT_TRUE(driveUntil([&] { return everyRowEnded(); }, 120s));

  std::vector<nlohmann::json> lines;
  std::istringstream in(test::readFile(results));
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(lines.size(), 10u);
  std::sort(lines.begin(), lines.end(),
            [](const auto& a, const auto& b) { return a["row"] < b["row"]; });
  // RAM init and USB loader, and the port byte that follows the loader.
  const uint64_t bootBytes = 3000 + 5000 + 1;
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const auto& line = lines[static_cast<size_t>(i)];
    EXPECT_EQ(line["row"], i + 1);
    EXPECT_EQ(line["com"], bootPorts[static_cast<size_t>(i)]);
    EXPECT_EQ(line["mode"], "COM+USB");
    EXPECT_EQ(line["type"], "AP+Modem");
    EXPECT_EQ(line["image"], job->options.image);
    EXPECT_EQ(line["hardware_version"], "1.2.3.4");
    EXPECT_EQ(line["station"], platform::hostName());
    EXPECT_TRUE(line["time"].get<std::string>().starts_with("20"));
    EXPECT_GE(line["duration_s"].get<double>(), 0.0);
    if (i == kLost) {
      EXPECT_EQ(line["result"], "FAIL");
      EXPECT_EQ(line["failure"], "Error!!!");
      EXPECT_EQ(line["virtual_port"], "");
      EXPECT_EQ(line["bytes_sent"], bootBytes);
    } else if (i == kModemFails) {
      EXPECT_EQ(line["result"], "FAIL");
      EXPECT_EQ(line["failure"],
                "In CP downloading, Medom data transfer failed!Please look over log!");
      EXPECT_EQ(line["bytes_sent"], bootBytes + job->image->modemBytes);
    } else {
      EXPECT_EQ(line["result"], "SUCCESS");
      EXPECT_FALSE(line.contains("failure"));
      EXPECT_EQ(line["virtual_port"], "COM" + std::to_string(40 + i));
      EXPECT_EQ(line["bytes_sent"], bootBytes + job->image->modemBytes);
      EXPECT_EQ(line["image_crc"].get<std::string>().size(), 6u);
    }
  }
}

TEST_F(BoardJob, UsbUsbModeBootsOverTheFirstVirtualPort) {
  auto job = makeJob(kModeUsbUsb, 2);
  for (int i = 0; i < 2; ++i) {
    sim::SimulatedPhoneConfig config;
    config.mode = kModeUsbUsb;
    config.firstUsbPort = "COM" + std::to_string(30 + i);
    config.usbPort = "COM" + std::to_string(40 + i);
    addPhone(config);
  }
  startBoard(job);
  ASSERT_TRUE(driveUntil([&] { return everyRowEnded(); }, 60s));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(board_->row(i).result, kResultSuccess) << i;
    EXPECT_EQ(board_->modemTexts(i).failureText, "Error!!!");
  }
  for (auto& phone : phones_) expectPhoneHoldsImage(*phone);
}

sim::SimulatedPhoneConfig usbUsbPhone(int n) {
  sim::SimulatedPhoneConfig config;
  config.mode = kModeUsbUsb;
  config.firstUsbPort = "COM" + std::to_string(30 + n);
  config.usbPort = "COM" + std::to_string(40 + n);
  return config;
}

// Row 1 waits for a new phone again while row 2's phone comes back with its
// USB loader: the scan offers that port to row 1 first, whose probe learns
// from the port byte that the phone is row 2's. Row 2 must then run the job.
TEST_F(BoardJob, UsbUsbModeAPhoneProbedByAWaitingRowGetsItsJobInItsOwnRow) {
  auto job = makeJob(kModeUsbUsb, 2);
  auto first = usbUsbPhone(0);
  first.removeAfterDone = 100ms;
  auto& phoneA = addPhone(first);
  auto second = usbUsbPhone(1);
  second.holdUntilReleased = true;
  auto& phoneB = addPhone(second);
  board_ = std::make_unique<DownloadBoard>(operator_, &events_);
  board_->setAutoPolling(true);
  board_->setRowTimeout(300s);
  board_->setJob(job);
  board_->buildRows();
  board_->run();

  // Phone A is done and gone, its row waits again; phone B's boot part is in.
  ASSERT_TRUE(driveUntil(
      [&] {
        return board_->row(0).result == kResultSuccess &&
               board_->row(0).status == kStatusWaitingForPhone &&
               board_->row(1).status == kStatusSwitchingToUsb;
      },
      120s));
  expectPhoneHoldsImage(phoneA);

  phoneB.letReappear();
  ASSERT_TRUE(driveUntil([&] { return board_->row(1).result != kResultNone; }, 120s))
      << "row 2 status " << board_->row(1).status;
  EXPECT_EQ(board_->row(1).result, kResultSuccess);
  EXPECT_EQ(comCell(1), "COM31-(V)COM41");
  EXPECT_EQ(board_->row(0).status, kStatusWaitingForPhone);
  expectPhoneHoldsImage(phoneB);
}

// Many phones come back on USB within one scan. Whatever order the probes
// and hand-overs take, a row whose phone is on USB and whose modem worker
// is idle gets its job: no row may end up waiting with nothing to end it.
TEST_F(BoardJob, UsbUsbModePhonesArrivingInTheSameScanAllGetTheirJobs) {
  constexpr int kPhones = 8;
  auto job = makeJob(kModeUsbUsb, kPhones);
  for (int i = 0; i < kPhones; ++i) {
    auto config = usbUsbPhone(i);
    config.holdUntilReleased = true;
    addPhone(config);
  }
  board_ = std::make_unique<DownloadBoard>(operator_, &events_);
  board_->setRowTimeout(300s);
  board_->setJob(job);
  board_->buildRows();
  board_->run();
  ASSERT_TRUE(driveUntil(
      [&] {
        for (int i = 0; i < kPhones; ++i) {
          if (board_->row(i).status != kStatusSwitchingToUsb) return false;
        }
        return true;
      },
      180s));
  // Every loader port shows up before the next scan, the second phone's
  // first: the first row probes it and hands it over, the third row's probe
  // then hands the first phone back to a row whose swapped-in worker is busy.
  for (int n : {1, 0, 2, 3, 4, 5, 6, 7}) {
    auto& phone = *phones_[static_cast<size_t>(n)];
    phone.letReappear();
    auto until = platform::Deadline::after(30s);
    while (!phone.onUsb() && !until.expired()) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(phone.onUsb()) << n;
  }
  ASSERT_TRUE(driveUntil([&] { return everyRowEnded(); }, 180s));
  for (int i = 0; i < kPhones; ++i) {
    EXPECT_EQ(board_->row(i).result, kResultSuccess) << i;
    expectPhoneHoldsImage(*phones_[static_cast<size_t>(i)]);
  }
}

TEST_F(BoardJob, Nxp5209SendsTheModemLoaderFirst) {
  for (int type : {kTypeModem, kTypeApModem}) {
    SCOPED_TRACE(type);
    auto job = makeJob(kModeComUsb, 1, kPlatformNxp5209);
    job->options.customCom[0] = "COM3";
    job->options.downloadType = type;
    auto outcome = checkImage(job->options, operator_);
    job->image = std::make_shared<CheckedImage>(*outcome.image);
    sim::SimulatedPhoneConfig config;
    config.mode = kModeComUsb;
    config.bootPort = "COM3";
    config.usbPort = "COM40";
    config.modem.loader.nxp5209BootRom = true;
    auto& phone = addPhone(config);
    startBoard(job);
    ASSERT_TRUE(driveUntil([&] { return everyRowEnded(); }, 60s));
    EXPECT_EQ(board_->row(0).result, kResultSuccess);
    if (type == kTypeModem) {
      expectPhoneHoldsImage(phone, {kEntryCpLoad, kEntryCp});
    } else {
      expectPhoneHoldsImage(phone, {kEntryCpLoad, kEntryXldr, kEntryIpl, kEntryFlash, kEntryCp});
    }
    board_.reset();
    phones_.clear();
  }
}

// In "COM+USB" the serial port is the station's cable: a phone that leaves
// takes only its USB port with it, and the row waits for the next phone.
TEST_F(BoardJob, ComUsbModeTheCablesPortStaysWhenThePhoneLeaves) {
  auto job = makeJob(kModeComUsb, 1);
  job->options.customCom[0] = "COM3";
  sim::SimulatedPhoneConfig config;
  config.mode = kModeComUsb;
  config.bootPort = "COM3";
  config.usbPort = "COM40";
  config.removeAfterDone = 100ms;
  addPhone(config);
  board_ = std::make_unique<DownloadBoard>(operator_, &events_);
  board_->setAutoPolling(true);
  board_->setJob(job);
  board_->buildRows();
  board_->run();
  ASSERT_TRUE(driveUntil(
      [&] {
        return board_->row(0).result == kResultSuccess && board_->row(0).virtualPortName.empty();
      },
      60s));
  // Released: it opens its port again and waits, never "The COM is disabled."
  EXPECT_EQ(board_->row(0).status, kStatusWaitingForPhone);
  EXPECT_EQ(comCell(0), "COM3");
}

TEST_F(BoardJob, APhoneThatNeverComesBackFailsByItsRowTimer) {
  auto job = makeJob(kModeComUsb, 1);
  job->options.customCom[0] = "COM3";
  sim::SimulatedPhoneConfig config;
  config.mode = kModeComUsb;
  config.bootPort = "COM3";
  config.usbPort = "COM40";
  config.neverReappears = true;
  addPhone(config);
  board_ = std::make_unique<DownloadBoard>(operator_, &events_);
  board_->setRowTimeout(1500ms);
  board_->setJob(job);
  board_->buildRows();
  board_->run();
  ASSERT_TRUE(driveUntil([&] { return everyRowEnded(); }));
  EXPECT_EQ(board_->row(0).result, kResultFailure);
  EXPECT_EQ(board_->errors(), 1u);
}

TEST_F(BoardJob, AbsentAndVirtualConfiguredPortsShowTheComIsDisabled) {
  auto job = makeJob(kModeComUsb, 2);
  job->options.customCom[0] = "COM77";  // no such port
  job->options.customCom[1] = "COM40";  // a phone's USB port right now
  addPhone(usbPhone(0));
  startBoard(job);
  EXPECT_EQ(board_->row(0).status, kStatusPortUnavailable);
  EXPECT_EQ(board_->row(1).status, kStatusPortUnavailable);
  EXPECT_TRUE(operator_.messages.empty());  // absent ports ask nothing
  board_->tick();
  EXPECT_FALSE(board_->running());
}

int openDescriptors() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir) != nullptr) ++count;
    ::closedir(dir);
  }
  return count;
}

int threadCount() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/task")) {
    while (::readdir(dir) != nullptr) ++count;
    ::closedir(dir);
  }
  return count;
}

TEST_F(BoardJob, FiftyJobsInARowLeakNoDescriptorAndNoThread) {
  auto job = makeJob(kModeUsb, 1, kPlatformQc6085, true);
  // Measured after the first job, so that threads a runtime starts once
  // (a sanitizer's helper, for one) are not taken for leaks.
  int fdsBefore = 0;
  int threadsBefore = 0;
  for (int round = 0; round < 50; ++round) {
    auto& phone = addPhone(usbPhone(0));
    startBoard(job);
    if (round % 2 == 0) {
      ASSERT_TRUE(driveUntil([&] { return everyRowEnded(); })) << round;
      EXPECT_EQ(board_->row(0).result, kResultSuccess);
    } else {
      // Stop in the middle of a job always returns.
      driveUntil([&] { return board_->row(0).status == kStatusDownloading; }, 10s);
      board_->stopAndWait();
      EXPECT_EQ(board_->row(0).status, kStatusIdle);
    }
    board_.reset();
    phone.stop();
    phones_.clear();
    if (round == 0) {
      fdsBefore = openDescriptors();
      threadsBefore = threadCount();
    }
  }
  EXPECT_EQ(openDescriptors(), fdsBefore);
  EXPECT_EQ(threadCount(), threadsBefore);
}

}  // namespace
}  // namespace zor
