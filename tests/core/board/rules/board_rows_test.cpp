// Rows, Run, the tick, the row timers, Stop and the board's driving loop.
#include <chrono>

#include "board_fixture.h"

namespace zor::test {
namespace {

using namespace std::chrono_literals;

class BoardRows : public BoardFixture {};

struct RowsCase {
  int mode;
  bool com1, com2;
  int count;
  std::vector<std::string> names;
};

TEST_F(BoardRows, RowsFollowTheMode) {
  const std::vector<std::string> four(4, "");
  const RowsCase cases[] = {
      {kModeComUsb, true, true, 2, {"COM1", "COM2", "COM3", "COM4"}},
      {kModeComUsb, false, true, 1, {"COM2", "COM3"}},
      {kModeComUsb, false, false, 3, {"COM3", "COM4", "COM5"}},
      {kModeComUsb,
       true,
       true,
       8,
       {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9", "COM10"}},
      {kModeUsb, true, true, 4, four},
      {kModeUsbUsb, false, false, 4, four},
      // A count the options dialog would refuse stays inside the slots.
      {kModeUsb, false, false, 12, std::vector<std::string>(8, "")},
      {kModeUsb, false, false, -1, {}},
  };
  makeBoard();
  for (const auto& c : cases) {
    job->options.downloadMode = c.mode;
    job->options.com1 = c.com1 ? 1 : 0;
    job->options.com2 = c.com2 ? 1 : 0;
    job->options.comUsbNum = c.count;
    board->setJob(job);
    board->buildRows();
    std::vector<std::string> names;
    for (int i = 0; i < board->rowCount(); ++i) names.push_back(row(i).portName);
    EXPECT_EQ(names, c.names) << "mode " << c.mode << " count " << c.count;
  }
}

TEST_F(BoardRows, RunOpensEachBootPortAndShowsThoseThatCannotServe) {
  station.bootPorts = {"COM3", "COM5"};
  station.plug("COM5");  // a phone's USB port right now: no boot port
  start(kModeComUsb, 3);
  EXPECT_EQ(row(0).status, RowStatus::kWaitingForPhone);
  EXPECT_EQ(row(1).status, RowStatus::kPortUnavailable);  // absent
  EXPECT_EQ(row(2).status, RowStatus::kPortUnavailable);
  EXPECT_EQ(boot(2).opened, std::vector<std::string>{"(V)COM5"});
  EXPECT_TRUE(op.messages.empty());
  EXPECT_TRUE(board->running());
}

TEST_F(BoardRows, RunInTheUsbModesLetsEveryRowWait) {
  for (int mode : {kModeUsb, kModeUsbUsb}) {
    start(mode, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(row(i).status, RowStatus::kWaitingForPhone);
    EXPECT_TRUE(boot(0).opened.empty());
  }
}

TEST_F(BoardRows, TheTickCountsActivePhasesAndEndsTheRunWhenNoRowIsBusy) {
  station.bootPorts = {"COM3"};
  start(kModeComUsb, 2);
  board->tick();
  EXPECT_EQ(row(0).elapsed, 0);  // waiting for a phone does not count
  boot(0).bootPhone();
  board->tick();
  board->tick();
  EXPECT_EQ(row(0).elapsed, 2);
  EXPECT_TRUE(board->running());

  // The phone failed on USB; the scan releases its row, and with no row
  // busy the run ends.
  boot(0).emit(kEventFailed);
  board->tick();
  EXPECT_EQ(row(0).status, RowStatus::kIdle);
  EXPECT_EQ(row(0).result, kResultFailure);
  EXPECT_FALSE(board->running());
  EXPECT_EQ(observer.runningChanges, (std::vector<bool>{true, false}));
}

TEST_F(BoardRows, ARowWhosePhoneNeverComesBackFailsByItsTimerAndAHandOverStopsIt) {
  station.bootPorts = {"COM3", "COM4"};
  job->options.customCom[0] = "COM3";
  job->options.customCom[1] = "COM4";
  start(kModeComUsb, 2);
  board->setRowTimeout(0ms);
  boot(0).bootPhone();
  boot(1).bootPhone();
  // Row 2's phone comes back and names its boot port: its timer stops.
  station.plug("COM41");
  board->scanPorts();
  modemIn(0).emit(kEventPhoneOnUsb, portByteOf("COM4"));
  board->pollTimers();
  EXPECT_EQ(row(0).status, RowStatus::kFailed);
  EXPECT_EQ(row(0).result, kResultFailure);
  EXPECT_EQ(row(1).status, RowStatus::kOnUsb);
  EXPECT_EQ(board->errors(), 1u);
  board->pollTimers();  // a timer fires once
  EXPECT_EQ(board->errors(), 1u);
}

TEST_F(BoardRows, ServiceTicksOncePerPeriodAndFailsARowWhenItsTimerIsDue) {
  station.bootPorts = {"COM3"};
  start(kModeComUsb, 1);
  boot(0).bootPhone();
  // service() returns once the tick is due, however far its own deadline.
  board->setTickPeriod(10ms);
  board->service(platform::Deadline::after(60s));
  EXPECT_EQ(observer.ticks, 1);
  EXPECT_EQ(row(0).elapsed, 1);

  board->setTickPeriod(1h);
  board->setRowTimeout(10ms);
  boot(0).bootPhone();
  board->service(platform::Deadline::after(60s));
  EXPECT_EQ(row(0).status, RowStatus::kFailed);
  EXPECT_EQ(observer.ticks, 1);
}

TEST_F(BoardRows, EveryRowHasEndedOneJobWhenEachHasAResultOrNoPort) {
  makeBoard();
  EXPECT_TRUE(board->everyRowEndedOneJob());  // no rows
  station.bootPorts = {"COM3", "COM4"};
  start(kModeComUsb, 3);  // COM5 is absent
  EXPECT_FALSE(board->everyRowEndedOneJob());
  boot(0).emit(kEventFailed);
  EXPECT_FALSE(board->everyRowEndedOneJob());
  boot(1).bootPhone();
  station.plug("COM40");
  board->scanPorts();
  modemIn(1).end(kEventImageComplete);
  EXPECT_TRUE(board->everyRowEndedOneJob());
  EXPECT_EQ(board->total(), 2u);
  EXPECT_EQ(board->errors(), 1u);
}

TEST_F(BoardRows, StopWaitsForEveryWorkerAndThenClearsTheRows) {
  start(kModeUsb, 2);
  station.plug("COM40");
  board->scanPorts();
  ASSERT_EQ(modemIn(0).started, std::vector<std::string>{"COM40"});
  modemIn(0).stopsAtOnce = false;
  board->beginStop();
  EXPECT_FALSE(board->running());
  EXPECT_TRUE(board->stopping());
  EXPECT_FALSE(board->stopFinished());
  EXPECT_EQ(row(0).virtualPortName, "COM40");
  modemIn(0).stopsAtOnce = true;  // the job ends
  modemIn(0).Stop();
  EXPECT_TRUE(board->stopFinished());
  EXPECT_FALSE(board->stopping());
  EXPECT_EQ(row(0).status, RowStatus::kIdle);
  EXPECT_EQ(row(0).virtualPortName, "");
}

}  // namespace
}  // namespace zor::test
