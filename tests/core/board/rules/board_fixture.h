#pragma once
// A board on the in-memory station, with an operator whose questions a test
// can act inside of, as a nested event loop would.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/download_board.h"
#include "fake_station.h"

namespace zor::test {

class QuestionOperator : public OperatorInterface {
 public:
  MessageAnswer showMessage(std::string_view text, MessageButtons, MessageIcon) override {
    messages.emplace_back(text);
    ++depth;
    deepest = std::max(deepest, depth);
    if (whileAsking) whileAsking();
    --depth;
    return MessageAnswer::kCancel;
  }
  int choosePlatform(int preset) override { return preset; }
  void focusImagePath() override {}

  std::vector<std::string> messages;
  std::function<void()> whileAsking;
  int depth = 0;
  int deepest = 0;
};

class CountingObserver : public BoardObserver {
 public:
  void ticked() override { ++ticks; }
  void runningChanged(bool running) override { runningChanges.push_back(running); }
  int ticks = 0;
  std::vector<bool> runningChanges;
};

class BoardFixture : public ::testing::Test {
 protected:
  void makeBoard() {
    workers.boots.clear();
    workers.modems.clear();
    board = std::make_unique<DownloadBoard>(op, &observer, workers, workers.ports());
  }

  // A board with `rows` rows in `mode` ("COM+USB": the configured ports COM3,
  // COM4, ...), its job set and Run given.
  void start(int mode, int rows, bool autoPolling = false) {
    job->options.downloadMode = mode;
    job->options.comUsbNum = rows;
    job->options.autoPolling = autoPolling ? 1 : 0;
    makeBoard();
    board->setJob(job);
    board->buildRows();
    board->run();
  }

  const RowState& row(int index) const { return board->row(index); }
  FakeBootWorker& boot(int index) { return *workers.boots.at(static_cast<size_t>(index)); }
  // The modem worker in row `index` now (hand-overs move them).
  FakeModemWorker& modemIn(int index) {
    for (FakeModemWorker* modem : workers.modems) {
      if (board->rowOfWorker(modem) == index) return *modem;
    }
    throw std::logic_error("no modem worker in that row");
  }

  FakeStation station;
  FakeWorkerFactory workers{station};
  QuestionOperator op;
  CountingObserver observer;
  std::shared_ptr<JobContext> job = std::make_shared<JobContext>();
  std::unique_ptr<DownloadBoard> board;
};

}  // namespace zor::test
