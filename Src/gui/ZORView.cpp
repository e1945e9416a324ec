/*
 * Owns the board, its rows adapter and the table model, and drives the board from the GUI thread
 * in two ways: the worker queue's notifier posts a queued handleWorkerEvents, and a 100 ms timer
 * calls serviceBoard. Board observer callbacks refresh the model or emit signals, and closing_
 * silences them. The options dialog is made at first display; Config passes the password login,
 * then the options, then startJob builds rows and runs. Teardown stops the timer, releases waiting
 * workers and deletes the model before the rows and the board.
 */
#include "ZORView.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

#include "BoardDelegate.h"
#include "BoardModel.h"
#include "ClosingDlg.h"
#include "ConfigDlg.h"
#include "GuiOperator.h"
#include "PasswordDlg.h"
#include "QtText.h"
#include "image/platform.h"
#include "nv/station_nv_keepers.h"

namespace zor::gui {
namespace {

// The board ticks once a second and its row timers are polled this often.
constexpr int kServiceMs = 100;
// How often stop polls whether the workers have finished.
constexpr int kStopCheckMs = 100;
// Deferred so that autoStart runs from the event loop after the show has completed.
constexpr int kAutoStartDelayMs = 10;

}  // namespace

CZORView::CZORView(const SettingsStore& store, GuiOperator& op, OperatorSettings& operatorSettings,
                   QWidget* parent)
    : QWidget(parent),
      store_(store),
      operator_(op),
      operatorSettings_(operatorSettings),
      board_(std::make_unique<DownloadBoard>(op, this)),
      rows_(std::make_unique<DownloadBoardRows>(*board_)),
      model_(new BoardModel(*rows_, this)),
      table_(new QTableView(this)) {
  setWindowTitle(qText(downloadWindowTitle(kPlatformUnknown)));
  board_->setNvKeepers(nv::stationNvKeepers());
  // Workers wait in the queue until this thread has handled their event.
  board_->events().setNotifier([this] {
    // Queued, so the events are handled later on this thread, not inside the notifier call.
    QMetaObject::invokeMethod(this, &CZORView::handleWorkerEvents, Qt::QueuedConnection);
  });

  table_->setModel(model_);
  table_->setItemDelegate(new BoardDelegate(table_));
  table_->setShowGrid(false);
  table_->setWordWrap(false);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setFocusPolicy(Qt::NoFocus);
  table_->setSortingEnabled(false);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(30);
  QHeaderView* header = table_->horizontalHeader();
  header->setSectionsMovable(false);
  header->setSectionsClickable(false);
  header->setSectionResizeMode(QHeaderView::Fixed);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  table_->viewport()->installEventFilter(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(table_);

  serviceTimer_.setInterval(kServiceMs);
  connect(&serviceTimer_, &QTimer::timeout, this, &CZORView::serviceBoard);
  // The flags are loaded before the options dialog is made at first display, which receives ftm_.
  store_.loadFtmFlags(ftm_);
}

CZORView::~CZORView() {
  // Set first so that observer callbacks during teardown no longer touch the model.
  closing_ = true;
  shutdown();
  // Workers may still be asking the operator: they are answered at once now,
  // so the board can wait for them.
  operator_.shutdown();
  // Deleted by hand because the model refers to *rows_; as a child of this widget it would
  // otherwise be deleted after rows_ and board_ are already gone.
  delete model_;
  model_ = nullptr;
  rows_.reset();
  board_.reset();
}

void CZORView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The first display happens once; the columns are refitted on every show.
  if (!displayed_) firstDisplay();
  fitColumns();
}

void CZORView::firstDisplay() {
  displayed_ = true;
  if (!config_) config_ = std::make_unique<CConfigDlg>(store_, operator_, ftm_, this);
  serviceTimer_.start();
  if (config_->options().autoRun != 0) {
    QTimer::singleShot(kAutoStartDelayMs, this, &CZORView::autoStart);
  }
}

void CZORView::autoStart() {
  if (!config_ || board_->running()) return;
  std::shared_ptr<const CheckedImage> checked = config_->checkedImage();
  // When the image check is declined, the Config path, with password and options, takes over.
  if (confirmImageCheck(config_->options(), operator_, checked)) {
    config_->setCheckedImage(checked);
    startJob();
  } else {
    configure();
  }
}

bool CZORView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_->viewport() && event->type() == QEvent::Resize) fitColumns();
  return QWidget::eventFilter(watched, event);
}

void CZORView::fitColumns() {
  int shares = 0;
  // The last column takes the remainder, so rounding leaves no gap: with shares 1, 1, 1 and width
  // 100, the widths are 33, 33 and 34.
  for (int share : kColumnShares) shares += share;
  const int width = table_->viewport()->width();
  int used = 0;
  for (int column = 0; column < kColumnCount; ++column) {
    const int columnWidth =
        column == kColumnCount - 1 ? width - used : width * kColumnShares[column] / shares;
    // At least 1 pixel, even when the viewport is still 0 wide.
    table_->setColumnWidth(column, std::max(columnWidth, 1));
    used += columnWidth;
  }
}

void CZORView::handleWorkerEvents() {
  if (board_) board_->events().processPending();
}

void CZORView::serviceBoard() {
  // Never waits: the deadline has passed already.
  if (board_) board_->service(platform::Deadline::afterMs(0));
}

void CZORView::workerEventHandled(int, uint16_t, uint16_t) {
  if (!closing_) model_->refresh();
}

void CZORView::statisticsChanged(unsigned total, unsigned errors) {
  if (!closing_) Q_EMIT statisticsUpdated(total, errors);
}

void CZORView::runningChanged(bool) {
  if (!closing_) Q_EMIT commandsChanged();
}

void CZORView::ticked() {
  if (!closing_) model_->redraw();
}

bool CZORView::canRun() const {
  // Run also needs at least one row built by a job.
  return !board_->running() && !board_->stopping() && board_->rowCount() > 0;
}

bool CZORView::canStop() const {
  return board_->running();
}

bool CZORView::canConfigure() const {
  return !board_->running() && !board_->stopping();
}

void CZORView::run() {
  if (!canRun()) return;
  board_->run();
  model_->refresh();
  Q_EMIT commandsChanged();
}

void CZORView::stop() {
  if (!board_->running()) return;
  board_->beginStop();
  Q_EMIT commandsChanged();
  // While the workers wind down, a modal wait dialog runs its own event loop, and a 100 ms timer
  // closes it once the stop has finished.
  if (!board_->stopFinished()) {
    CClosingDlg wait(window());
    QTimer check;
    check.setInterval(kStopCheckMs);
    // Using the dialog as the connection's context ties the connection to the dialog's life.
    connect(&check, &QTimer::timeout, &wait, [this, &wait] {
      if (board_->stopFinished()) wait.finish();
    });
    check.start();
    wait.exec();
  }
  model_->refresh();
  Q_EMIT commandsChanged();
}

void CZORView::configure() {
  if (!canConfigure()) return;
  if (!config_) config_ = std::make_unique<CConfigDlg>(store_, operator_, ftm_, this);
  CPasswordDlg login(operator_, operatorSettings_.password, window());
  // A cancelled or refused login ends the command before the options appear.
  if (login.exec() != QDialog::Accepted) return;
  const bool confirmed = config_->exec() == QDialog::Accepted;
  // Gives focus back to the main window after the modal dialogs.
  window()->activateWindow();
  if (confirmed) startJob();
}

void CZORView::startJob() {
  if (!config_ || board_->running()) return;
  // Each start gets a new shared job holding a copy of the options and the FTM flags taken at this
  // moment.
  auto job = std::make_shared<JobContext>();
  job->options = config_->options();
  job->ftm = ftm_;
  job->image = config_->checkedImage();
  board_->setJob(job);
  board_->setResultsPath(resultsFilePath(job->options));
  board_->buildRows();
  // The model learns of the new rows before run changes their state.
  model_->rowsRebuilt();
  if (job->image) setToolTip(qText(job->image->documentTitle));
  Q_EMIT titleChanged(qText(downloadWindowTitle(board_->imagePlatform())));
  board_->run();
  model_->refresh();
  Q_EMIT commandsChanged();
}

bool CZORView::confirmClose() {
  // With no job running, the window may close at once.
  if (!board_->running()) return true;
  if (operator_.showMessage(kCloseWhileRunningMessage, MessageButtons::kYesNo,
                            MessageIcon::kQuestion) != MessageAnswer::kYes) {
    return false;
  }
  // stop returns only once the workers have finished, so true means the board is idle.
  stop();
  return true;
}

void CZORView::shutdown() {
  // Stopping the timer first means no serviceBoard call follows the teardown.
  serviceTimer_.stop();
  // Saves the options.
  config_.reset();
}

}  // namespace zor::gui
