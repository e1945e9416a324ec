// The scan: which row takes a phone port in each mode, the hand-over of a
// phone to the row that booted it, and the release of rows.
#include "board_fixture.h"

namespace zor::test {
namespace {

class BoardScan : public BoardFixture {};

TEST_F(BoardScan, InModeUsbAWaitingRowTakesAPhoneOnItsLoader) {
  start(kModeUsb, 3);
  modemIn(0).alive = false;               // a worker without a thread takes no phone
  station.phonePorts.push_back("COM39");  // no loader answers here
  station.plug("COM40");
  board->scanPorts();
  EXPECT_EQ(row(0).status, RowStatus::kWaitingForPhone);
  EXPECT_EQ(row(1).virtualPortName, "COM40");
  EXPECT_EQ(modemIn(1).started, std::vector<std::string>{"COM40"});
  EXPECT_EQ(row(2).virtualPortName, "");
  EXPECT_EQ(modemIn(2).probed, std::vector<std::string>{"COM39"});

  // A port a row holds is not offered again.
  board->scanPorts();
  EXPECT_EQ(modemIn(2).probed, (std::vector<std::string>{"COM39", "COM39"}));
  EXPECT_EQ(modemIn(1).started.size(), 1u);
}

TEST_F(BoardScan, InModeComUsbTheJobMovesToTheRowThePhoneWasBootedOn) {
  station.bootPorts = {"COM3", "COM4"};
  start(kModeComUsb, 2);
  boot(0).bootPhone();
  boot(1).bootPhone();
  ASSERT_EQ(row(0).status, RowStatus::kSwitchingToUsb);

  // Row 2's phone comes back first; row 1's worker starts on it, and the
  // phone's port byte hands worker and job to row 2.
  station.plug("COM41");
  board->scanPorts();
  FakeModemWorker& worker = modemIn(0);
  EXPECT_EQ(worker.started, std::vector<std::string>{"COM41"});
  worker.emit(kEventPhoneOnUsb, portByteOf("com4"));
  EXPECT_EQ(board->rowOfWorker(&worker), 1);
  EXPECT_EQ(row(1).status, RowStatus::kOnUsb);
  EXPECT_EQ(row(1).virtualPortName, "COM41");
  EXPECT_EQ(row(0).status, RowStatus::kSwitchingToUsb);
  EXPECT_TRUE(modemIn(0).IsIdle());

  worker.emit(kEventProgress, kModemSideProgress | 40);
  EXPECT_EQ(row(1).status, RowStatus::kDownloading);
  EXPECT_EQ(row(1).percent(), 40);
  worker.end(kEventImageComplete);
  EXPECT_EQ(row(1).status, RowStatus::kDone);
  EXPECT_EQ(row(1).result, kResultSuccess);
  EXPECT_EQ(row(0).result, kResultNone);
}

TEST_F(BoardScan, AByteNoRowBootedLeavesThePhoneToItsTimer) {
  station.bootPorts = {"COM3"};
  start(kModeComUsb, 1);
  boot(0).bootPhone();
  station.plug("COM41");
  board->scanPorts();
  modemIn(0).emit(kEventPhoneOnUsb, portByteOf("COM9"));
  EXPECT_EQ(row(0).status, RowStatus::kSwitchingToUsb);
  EXPECT_EQ(row(0).virtualPortName, "");
}

TEST_F(BoardScan, InModeUsbUsbAWaitingRowBootsANewPhoneAndTakesItBackOnItsLoader) {
  station.bootPorts = {"COM20"};
  station.phonePorts.push_back("COM20");  // the boot ROM's first USB port
  start(kModeUsbUsb, 1);
  board->scanPorts();
  EXPECT_EQ(row(0).portName, "COM20");
  EXPECT_EQ(boot(0).opened, std::vector<std::string>{"COM20"});
  EXPECT_EQ(row(0).status, RowStatus::kWaitingForPhone);

  boot(0).bootPhone();
  station.unplug("COM20");
  station.plug("COM41", "COM20");
  board->scanPorts();
  EXPECT_EQ(row(0).status, RowStatus::kOnUsb);
  EXPECT_EQ(row(0).virtualPortName, "COM41");
  EXPECT_EQ(modemIn(0).started, std::vector<std::string>{"COM41"});
}

// A waiting row's probe of a loader port can hand the phone over to the row
// that booted it: the job starts in that row, on the worker that probed.
TEST_F(BoardScan, InModeUsbUsbAProbeThatHandsThePhoneOverStartsTheJobInItsRow) {
  station.bootPorts = {"COM20", "COM21"};
  station.phonePorts = {"COM20", "COM21"};
  start(kModeUsbUsb, 2, /*autoPolling=*/true);
  board->scanPorts();
  ASSERT_EQ(row(0).portName, "COM20");
  ASSERT_EQ(row(1).portName, "COM21");
  boot(1).bootPhone();
  station.unplug("COM21");
  // Row 1's phone failed during its boot part and went away: row 1 waits
  // for a phone again.
  boot(0).emit(kEventFailed);
  boot(0).Stop();
  station.unplug("COM20");
  board->scanPorts();
  ASSERT_EQ(row(0).status, RowStatus::kWaitingForPhone);

  FakeModemWorker& prober = modemIn(0);
  station.plug("COM41", "COM21");
  board->scanPorts();
  EXPECT_EQ(board->rowOfWorker(&prober), 1);
  EXPECT_EQ(prober.started, std::vector<std::string>{"COM41"});
  EXPECT_EQ(row(1).status, RowStatus::kOnUsb);
  EXPECT_EQ(row(1).virtualPortName, "COM41");
  EXPECT_EQ(row(0).status, RowStatus::kWaitingForPhone);
  EXPECT_TRUE(modemIn(0).started.empty());
}

struct ReleaseCase {
  int mode;
  bool autoPolling;
  RowStatus status;  // of the released row
  std::string portName;
  size_t boots;  // boot ports opened so far
};

TEST_F(BoardScan, ARowWhosePhoneWentAwayIsReleasedAndWithAutoPollingWaitsAgain) {
  const ReleaseCase cases[] = {
      {kModeUsb, false, RowStatus::kIdle, "", 0},
      {kModeUsb, true, RowStatus::kWaitingForPhone, "", 0},
      {kModeComUsb, false, RowStatus::kIdle, "COM3", 1},
      {kModeComUsb, true, RowStatus::kWaitingForPhone, "COM3", 2},
  };
  for (const auto& c : cases) {
    station = FakeStation{};
    station.bootPorts = {"COM3"};
    start(c.mode, 1, c.autoPolling);
    if (c.mode == kModeComUsb) boot(0).bootPhone();
    station.plug("COM40");
    board->scanPorts();
    if (c.mode == kModeComUsb) modemIn(0).emit(kEventPhoneOnUsb, portByteOf("COM3"));
    modemIn(0).end(kEventImageComplete);
    board->scanPorts();  // the phone is still there: the row keeps it
    EXPECT_EQ(row(0).status, RowStatus::kDone);

    station.unplug("COM40");
    board->scanPorts();
    EXPECT_EQ(row(0).status, c.status) << "mode " << c.mode << " polling " << c.autoPolling;
    EXPECT_EQ(row(0).virtualPortName, "");
    EXPECT_EQ(row(0).portName, c.portName);
    EXPECT_EQ(row(0).result, kResultSuccess);
    EXPECT_EQ(boot(0).opened.size(), c.boots);
  }
}

TEST_F(BoardScan, AFailedRowIsReleasedOnceItsBootWorkerIsIdle) {
  station.bootPorts = {"COM3"};
  start(kModeComUsb, 1);
  board->setAutoPolling(true);  // over the options' "off"
  boot(0).emit(kEventFailed);
  board->scanPorts();
  EXPECT_EQ(row(0).status, RowStatus::kFailed);  // the boot part still ends
  boot(0).Stop();
  board->scanPorts();
  EXPECT_EQ(row(0).status, RowStatus::kWaitingForPhone);
  EXPECT_EQ(row(0).result, kResultFailure);
  EXPECT_EQ(boot(0).opened, (std::vector<std::string>{"COM3", "COM3"}));
}

}  // namespace
}  // namespace zor::test
