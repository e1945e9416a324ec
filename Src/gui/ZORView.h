#pragma once
// CZORView: the download board window. It owns the board (the port workers
// and the job logic of the core), draws the board's rows once a second and
// whenever a worker event changes them, and carries the board commands Run,
// Stop and Config (login, options, new rows and a job).
//
// Threads: everything here runs on the GUI thread, which is the board's
// thread; workers reach it through the board's event queue, whose notifier
// posts a call to this window.
#include <QTimer>
#include <QWidget>
#include <memory>

#include "board/download_board.h"
#include "settings/settings_store.h"

class QTableView;

namespace zor::gui {

class BoardModel;
class DownloadBoardRows;
class CConfigDlg;
class GuiOperator;

inline constexpr const char* kCloseWhileRunningMessage = "Runing. Do you want to close?\t";

class CZORView : public QWidget, public BoardObserver {
  Q_OBJECT

 public:
  // `operatorSettings` holds the password the login checks (and changes).
  CZORView(const SettingsStore& store, GuiOperator& op, OperatorSettings& operatorSettings,
           QWidget* parent = nullptr);
  ~CZORView() override;

  DownloadBoard& board() { return *board_; }
  const DownloadBoard& board() const { return *board_; }
  BoardModel& model() { return *model_; }
  QTableView* table() const { return table_; }
  // The options dialog; made at the first display.
  CConfigDlg* configDialog() const { return config_.get(); }
  FtmFlags& ftmFlags() { return ftm_; }

  bool canRun() const;
  bool canStop() const;
  bool canConfigure() const;

  // The board commands.
  void run();
  void stop();
  void configure();

  // New rows from the options dialog's values and checked image, and Run.
  void startJob();
  // Closing the window: while a job runs, asks first and stops it.
  // True when the window may go out of sight.
  bool confirmClose();
  // The program ends: the options are saved, nothing ticks any more.
  void shutdown();

 Q_SIGNALS:
  void statisticsUpdated(unsigned total, unsigned errors);
  // Run, Stop or Config may have changed their enabled state.
  void commandsChanged();
  void titleChanged(const QString& title);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // BoardObserver
  void workerEventHandled(int row, uint16_t code, uint16_t value) override;
  void statisticsChanged(unsigned total, unsigned errors) override;
  void runningChanged(bool running) override;
  // Once a second: the rows' times and dots move on.
  void ticked() override;

  void firstDisplay();
  void autoStart();
  void fitColumns();
  // From the queue's notifier: the events waiting now.
  void handleWorkerEvents();
  // Worker events, row timers and the tick, without waiting.
  void serviceBoard();

  const SettingsStore& store_;
  GuiOperator& operator_;
  OperatorSettings& operatorSettings_;
  FtmFlags ftm_;
  std::unique_ptr<DownloadBoard> board_;
  std::unique_ptr<DownloadBoardRows> rows_;
  BoardModel* model_;
  QTableView* table_;
  std::unique_ptr<CConfigDlg> config_;
  QTimer serviceTimer_;
  bool displayed_ = false;
  bool closing_ = false;  // the board is going away: no more redraws
};

}  // namespace zor::gui
