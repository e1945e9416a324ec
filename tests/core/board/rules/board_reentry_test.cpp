// No re-entry: a front end answering a question runs a nested event loop in
// which its timers and worker events keep coming. The board's rules wait
// for the question and run after it.
#include "board_fixture.h"

namespace zor::test {
namespace {

class BoardReentry : public BoardFixture {};

TEST_F(BoardReentry, TickScanPollAndEventsWaitForTheQuestionAndRunAfterIt) {
  station.bootPorts = {"COM4"};
  station.refusedPorts = {"COM3"};
  station.plug("COM40");
  int listingsInQuestion = -1;
  bool eventsHandled = true;
  op.whileAsking = [&] {
    const int before = station.listings;
    board->tick();
    board->scanPorts();
    board->pollTimers();
    board->service(platform::Deadline::afterMs(0));
    eventsHandled = board->events().processPending();
    listingsInQuestion = station.listings - before;
  };
  start(kModeComUsb, 2);
  EXPECT_EQ(op.messages, std::vector<std::string>{"Can't open COM3!\t"});
  EXPECT_EQ(listingsInQuestion, 0);
  EXPECT_FALSE(eventsHandled);
  // After the question: Run went on to row 2, then the deferred tick ran
  // once with its scan (Run's own listing and the tick's).
  EXPECT_EQ(row(0).status, RowStatus::kPortUnavailable);
  EXPECT_EQ(row(1).status, RowStatus::kWaitingForPhone);
  EXPECT_EQ(station.listings, 2);
}

TEST_F(BoardReentry, ASecondRowsQuestionOpensOnlyAfterTheFirstIsAnswered) {
  station.bootPorts = {"COM3", "COM4"};
  start(kModeComUsb, 2, /*autoPolling=*/true);
  for (int i = 0; i < 2; ++i) {
    boot(i).emit(kEventFailed);
    boot(i).Stop();
  }
  // Both rows are released by the next scan and open their ports again,
  // which now refuse: each asks, and each question runs a scan inside.
  station.refusedPorts = {"COM3", "COM4"};
  op.whileAsking = [&] {
    board->scanPorts();
    board->tick();
  };
  board->scanPorts();
  EXPECT_EQ(op.messages, (std::vector<std::string>{"Can't open COM3!\t", "Can't open COM4!\t"}));
  EXPECT_EQ(op.deepest, 1);
  EXPECT_EQ(row(0).status, RowStatus::kPortUnavailable);
  EXPECT_EQ(row(1).status, RowStatus::kPortUnavailable);
}

TEST_F(BoardReentry, TicksMissedDuringAQuestionStillCountInTheRowsTimes) {
  station.bootPorts = {"COM3"};
  start(kModeComUsb, 2);  // COM4 is absent
  boot(0).bootPhone();
  // Row 2's port is now there but refuses; three ticks pass while the
  // operator looks at the question.
  station.refusedPorts = {"COM4"};
  board->setAutoPolling(true);
  boot(1).emit(kEventFailed);
  op.whileAsking = [&] {
    for (int i = 0; i < 3; ++i) board->tick();
  };
  board->tick();
  EXPECT_EQ(op.messages.size(), 1u);
  EXPECT_EQ(row(0).elapsed, 4);
}

}  // namespace
}  // namespace zor::test
