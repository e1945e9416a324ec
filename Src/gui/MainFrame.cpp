/*
 * Builds the main window: a tab widget holding the download board and the merge board, menus whose
 * actions also fill the tool bar, and a status bar made of label panes. Commands are found by
 * object name, which addCommand sets to the menu text. updateCommands re-reads the boards' states
 * whenever either board signals a change or a tab opens or closes. Closing a tab only removes and
 * hides the page. Closing the window asks once, then exitCleanUp stops any job and saves state,
 * and the destructor deletes both boards before the members they use.
 */
#include "MainFrame.h"

#include <pwd.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QSysInfo>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QUrl>

#include "AboutDlg.h"
#include "Artwork.h"
#include "MergeView.h"
#include "QtText.h"
#include "ZORView.h"
#include "app/product.h"
#include "log/run_log.h"

namespace zor::gui {
namespace {

// One permanent status pane: its object name and its minimum width in pixels.
struct PaneLook {
  const char* name;
  int width;
};

// The status bar, in pane order after the message pane.
constexpr PaneLook kPanes[] = {
    {"computerName", 140}, {"userName", 120}, {"total", 60},      {"error", 60},
    {"capsLock", 40},      {"numLock", 40},   {"scrollLock", 40},
};

// Falls back from USER to LOGNAME to the password entry of the real user id; the result is empty
// when all three give nothing.
QString userName() {
  QString name = qEnvironmentVariable("USER");
  if (name.isEmpty()) name = qEnvironmentVariable("LOGNAME");
  if (name.isEmpty()) {
    if (const passwd* entry = ::getpwuid(::getuid())) name = QString::fromLocal8Bit(entry->pw_name);
  }
  return name;
}

}  // namespace

// Order matters here: the operator settings are loaded before the log is opened at their level,
// and both boards exist before buildMenus connects actions to them and before updateCommands
// queries them.
CMainFrame::CMainFrame(const std::string& dataDirectory, const std::string& programsDirectory,
                       QWidget* parent)
    : QMainWindow(parent),
      dataDirectory_(dataDirectory),
      programsDirectory_(programsDirectory),
      store_(dataDirectory + "/ZORCfg.ini"),
      tabs_(new QTabWidget(this)) {
  setWindowTitle(QString::fromLatin1(kProductName));
  setWindowIcon(programIcon());
  operator_.setDialogParent(this);
  // Fills operatorSettings_ from ZORCfg.ini; the log level, the Image&Merge enabled state and the
  // merge platform all read it.
  store_.loadOperator(operatorSettings_);
  // A log that cannot be opened or written is the operator's to know.
  RunLog::instance().setErrorReporter([this](const std::string& text) {
    operator_.showMessage(text, MessageButtons::kOk, MessageIcon::kError);
  });
  RunLog::instance().open(dataDirectory_ + "/ZORLog.txt", operatorSettings_.level);

  tabs_->setDocumentMode(true);
  tabs_->setTabsClosable(true);
  tabs_->setMovable(false);
  setCentralWidget(tabs_);
  view_ = new CZORView(store_, operator_, operatorSettings_, tabs_);
  mergeView_ = new CMergeView(store_, operator_, dataDirectory_, programsDirectory_, tabs_);
  // The merge board starts hidden and is no tab until showMergeWindow adds it; only the download
  // board starts as a tab.
  mergeView_->hide();
  tabs_->addTab(view_, view_->windowTitle());
  connect(tabs_, &QTabWidget::tabCloseRequested, this, &CMainFrame::closeDocument);

  buildMenus();
  buildStatusBar();
  QSettings layout(QString::fromLatin1(kFrameworkSettingsKey), QString::fromLatin1(kProductName));
  // Restores the layout saved by exitCleanUp; it must come after buildMenus so the tool bar named
  // "Standard" exists for restoreState to match.
  restoreState(layout.value(QString::fromLatin1(kToolBarLayoutKey)).toByteArray());

  connect(view_, &CZORView::statisticsUpdated, this, [this](unsigned total, unsigned errors) {
    setTotal(total);
    setError(errors);
  });
  connect(view_, &CZORView::commandsChanged, this, &CMainFrame::updateCommands);
  connect(mergeView_, &CMergeView::commandsChanged, this, &CMainFrame::updateCommands);
  connect(mergeView_, &CMergeView::statusText, this,
          [this](const QString& text) { statusBar()->showMessage(text); });
  connect(mergeView_, &CMergeView::titleChanged, this, [this](const QString& title) {
    // indexOf is -1 while the merge tab is closed; setPlatform has already set the board's own
    // window title, which showMergeWindow uses when it adds the tab.
    const int tab = tabs_->indexOf(mergeView_);
    if (tab >= 0) tabs_->setTabText(tab, title);
  });
  connect(view_, &CZORView::titleChanged, this, [this](const QString& title) {
    // Kept on the board too, so showDownloadWindow reinserts a closed tab with the latest title.
    view_->setWindowTitle(title);
    const int tab = tabs_->indexOf(view_);
    if (tab < 0) return;
    tabs_->setTabText(tab, title);
    // The image's file name and version.
    tabs_->setTabToolTip(tab, view_->toolTip());
  });
  // Sets the first enabled states once the menus and both boards are in place.
  updateCommands();
  resize(900, 480);
}

CMainFrame::~CMainFrame() {
  // The boards go first: they still talk to the operator, which is a member
  // of this window (the download board's workers even from their threads).
  // Nothing they say on the way out reaches this half-gone window.
  view_->disconnect(this);
  mergeView_->disconnect(this);
  delete view_;
  view_ = nullptr;
  delete mergeView_;
  mergeView_ = nullptr;
  // No worker is left to log; the reporter would outlive the operator.
  RunLog::instance().setErrorReporter({});
}

// `prompt` is "status tip\ntool tip"; without a newline the status tip doubles as the tool tip.
// For example, "Run download\nRun" gives the status tip "Run download" and the tool tip "Run". The
// object name is the menu text, ampersand included, which command() searches for later.
QAction* CMainFrame::addCommand(QMenu* menu, const QString& text, const QString& prompt) {
  QAction* action = menu->addAction(text);
  const QStringList parts = prompt.split(QLatin1Char('\n'));
  action->setStatusTip(parts.value(0));
  action->setToolTip(parts.value(1, parts.value(0)));
  action->setObjectName(text);
  return action;
}

void CMainFrame::buildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("Menu Bar"));

  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  QAction* exit =
      addCommand(file, QStringLiteral("E&xit"),
                 QStringLiteral("Quit the application; prompts to save documents\nExit"));
  // Exit goes through close(), so closeEvent's question and clean-up also run for it.
  connect(exit, &QAction::triggered, this, &QWidget::close);

  QMenu* view = bar->addMenu(QStringLiteral("&View"));
  QAction* download = addCommand(view, QStringLiteral("Image&Download"),
                                 QStringLiteral("Show the image download\nImageDownload"));
  connect(download, &QAction::triggered, this, &CMainFrame::showDownloadWindow);
  QAction* merge = addCommand(view, QStringLiteral("Image&Merge"),
                              QStringLiteral("Show the image merge\nImageMerge"));
  connect(merge, &QAction::triggered, this, &CMainFrame::showMergeWindow);

  toolBar_ = new QToolBar(QStringLiteral("Standard"), this);
  toolBar_->setObjectName(QStringLiteral("Standard"));
  addToolBar(toolBar_);
  QMenu* toolbars = view->addMenu(QStringLiteral("&Toolbars"));
  // The tool bar's own show/hide action is renamed and listed under Toolbars; its object name
  // "&Toolbar" makes it findable through command().
  QAction* toggleToolBar = toolBar_->toggleViewAction();
  toggleToolBar->setText(QStringLiteral("&Toolbar"));
  toggleToolBar->setObjectName(QStringLiteral("&Toolbar"));
  toggleToolBar->setStatusTip(QStringLiteral("Show or hide the toolbar"));
  toggleToolBar->setToolTip(QStringLiteral("Toggle ToolBar"));
  toolbars->addAction(toggleToolBar);
  QAction* customize = addCommand(toolbars, QStringLiteral("&Customize..."),
                                  QStringLiteral("Customize toolbars\nCustomize"));
  // The tool bar holds the board commands only; there is nothing to arrange.
  customize->setEnabled(false);
  QAction* statusBarToggle =
      addCommand(view, QStringLiteral("&Status Bar"),
                 QStringLiteral("Show or hide the status bar\nToggle StatusBar"));
  // Starts checked because the status bar is visible from the start.
  statusBarToggle->setCheckable(true);
  statusBarToggle->setChecked(true);
  connect(statusBarToggle, &QAction::toggled, this,
          [this](bool on) { statusBar()->setVisible(on); });

  operationMenu_ = bar->addMenu(QStringLiteral("&Operation"));
  QAction* run =
      addCommand(operationMenu_, QStringLiteral("&Run"), QStringLiteral("Run download\nRun"));
  QAction* stop =
      addCommand(operationMenu_, QStringLiteral("&Stop"), QStringLiteral("Stop download\nStop"));
  QAction* config = addCommand(operationMenu_, QStringLiteral("&Config..."),
                               QStringLiteral("Config download\nConfig"));
  QAction* mergeImage =
      addCommand(operationMenu_, QStringLiteral("&Merge..."), QStringLiteral("Merge iamge\nMerge"));
  // Run, Stop and Config go straight to the download board; updateCommands disables them while its
  // tab is closed.
  connect(run, &QAction::triggered, view_, &CZORView::run);
  connect(stop, &QAction::triggered, view_, &CZORView::stop);
  connect(config, &QAction::triggered, view_, &CZORView::configure);
  connect(mergeImage, &QAction::triggered, this, [this] { mergeView_->mergeCommand(); });

  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  QAction* index =
      addCommand(help, QStringLiteral("&Index..."), QStringLiteral("Display help index\nIndex"));
  connect(index, &QAction::triggered, this, &CMainFrame::openHelp);
  QAction* about = addCommand(
      help, QStringLiteral("&About ZOR..."),
      QStringLiteral("Display program information, version number and copyright\nAbout"));
  connect(about, &QAction::triggered, this, &CMainFrame::showAbout);

  QStyle* look = style();
  run->setIcon(look->standardIcon(QStyle::SP_MediaPlay));
  stop->setIcon(look->standardIcon(QStyle::SP_MediaStop));
  config->setIcon(look->standardIcon(QStyle::SP_FileDialogDetailedView));
  mergeImage->setIcon(look->standardIcon(QStyle::SP_FileDialogNewFolder));
  index->setIcon(look->standardIcon(QStyle::SP_DialogHelpButton));
  about->setIcon(programIcon());
  // The same action objects go on the tool bar, so an enabled state set in updateCommands shows in
  // both the menu and the tool bar.
  toolBar_->addActions({run, stop, config});
  toolBar_->addSeparator();
  toolBar_->addActions({mergeImage});
  toolBar_->addSeparator();
  toolBar_->addActions({index, about});
}

// panes_[0] is the stretching message label added with addWidget; indexes 1 to 7 follow kPanes as
// permanent widgets. So panes_[3] is Total, panes_[4] is Error and panes_[5] to panes_[7] are the
// lock keys. setTotal and setError index into panes_ and must only run after this.
void CMainFrame::buildStatusBar() {
  QStatusBar* bar = statusBar();
  auto* message = new QLabel(bar);
  message->setObjectName(QStringLiteral("message"));
  message->setMinimumWidth(40);
  bar->addWidget(message, 1);
  panes_.push_back(message);
  for (const PaneLook& look : kPanes) {
    auto* pane = new QLabel(bar);
    pane->setObjectName(QString::fromLatin1(look.name));
    pane->setMinimumWidth(look.width);
    bar->addPermanentWidget(pane);
    panes_.push_back(pane);
  }
  panes_[1]->setText(QStringLiteral("Computer name: %1").arg(QSysInfo::machineHostName()));
  panes_[2]->setText(QStringLiteral("User name: %1").arg(userName()));
  setTotal(0);
  setError(0);
  // The lock-key states are not readable portably: the panes name the keys
  // and stay greyed.
  panes_[5]->setText(QStringLiteral("CAP"));
  panes_[6]->setText(QStringLiteral("NUM"));
  panes_[7]->setText(QStringLiteral("SCRL"));
  for (int pane = 5; pane < 8; ++pane) panes_[static_cast<size_t>(pane)]->setEnabled(false);
}

// An out-of-range pane gives an empty string. Pane 0 reports a temporary status-bar message while
// one is shown (such as the merge board's statusText), otherwise its label's text.
QString CMainFrame::paneText(int pane) const {
  if (pane < 0 || pane >= static_cast<int>(panes_.size())) return {};
  if (pane == 0 && !statusBar()->currentMessage().isEmpty()) return statusBar()->currentMessage();
  return panes_[static_cast<size_t>(pane)]->text();
}

void CMainFrame::setTotal(unsigned total) {
  // For example, a total of 12 shows "Total: 12".
  panes_[3]->setText(QString::asprintf("Total: %u", total));
}

void CMainFrame::setError(unsigned errors) {
  panes_[4]->setText(QString::asprintf("Error: %u", errors));
}

QAction* CMainFrame::command(const QString& text) const {
  // findChild searches all descendants for the exact object name, so "Run" without the ampersand
  // finds nothing; the result is null when no action matches.
  return findChild<QAction*>(text);
}

// Each lookup is null-checked. Run, Stop and Config first take the download board's own states;
// the loop below then forces them off while that tab is closed. Image&Merge depends only on a
// positive user level. The null check on operationMenu_ covers a call before buildMenus has
// created it.
void CMainFrame::updateCommands() {
  if (QAction* a = command(QStringLiteral("&Run"))) a->setEnabled(view_->canRun());
  if (QAction* a = command(QStringLiteral("&Stop"))) a->setEnabled(view_->canStop());
  if (QAction* a = command(QStringLiteral("&Config..."))) a->setEnabled(view_->canConfigure());
  if (QAction* a = command(QStringLiteral("Image&Merge")))
    a->setEnabled(operatorSettings_.user > 0);
  if (QAction* a = command(QStringLiteral("&Merge..."))) a->setEnabled(mergeView_->mergeEnabled());
  // Without the download window the board commands have no window to act on.
  if (operationMenu_ != nullptr) operationMenu_->menuAction()->setVisible(downloadWindowOpen());
  for (const char* name : {"&Run", "&Stop", "&Config..."}) {
    if (QAction* a = command(QString::fromLatin1(name)); a && !downloadWindowOpen()) {
      a->setEnabled(false);
    }
  }
}

// A board counts as open exactly while it is a page of the tab widget; a closed tab's widget lives
// on outside it.
bool CMainFrame::downloadWindowOpen() const {
  return tabs_->indexOf(view_) >= 0;
}

bool CMainFrame::mergeWindowOpen() const {
  return tabs_->indexOf(mergeView_) >= 0;
}

void CMainFrame::showDownloadWindow() {
  // Reinserted at index 0 so the download tab is first again.
  if (!downloadWindowOpen()) tabs_->insertTab(0, view_, view_->windowTitle());
  tabs_->setCurrentWidget(view_);
  updateCommands();
}

void CMainFrame::showMergeWindow() {
  // Does nothing unless the user level is positive, the same rule updateCommands applies to
  // Image&Merge. A platform of -1 in the settings makes the operator choose one.
  if (operatorSettings_.user <= 0) return;
  int platform = operatorSettings_.platform;
  if (platform == -1) platform = operator_.choosePlatform(0);
  // setPlatform rebuilds the rows only when the platform changed or the grid is still empty.
  mergeView_->setPlatform(platform);
  if (!mergeWindowOpen()) tabs_->addTab(mergeView_, mergeView_->windowTitle());
  tabs_->setCurrentWidget(mergeView_);
  updateCommands();
}

void CMainFrame::closeDocument(int tab) {
  QWidget* page = tabs_->widget(tab);
  // Only the download board is asked through confirmClose; a refusal leaves the tab where it is.
  if (page == view_ && !view_->confirmClose()) return;
  // Closing only hides: the board and its rows live on.
  tabs_->removeTab(tab);
  // removeTab neither deletes nor hides the page, so it is hidden here and stays ready for
  // reinsertion.
  page->hide();
  updateCommands();
}

void CMainFrame::openHelp() {
  // A missing help file or a failed open falls through to a warning that carries the full path.
  const QString path = QDir(qText(programsDirectory_)).filePath(QString::fromLatin1(kHelpFileName));
  if (QFileInfo::exists(path) && QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return;
  operator_.showMessage(
      stdText(QString::fromLatin1(kHelpMissingMessage) + path + QLatin1Char('\t')),
      MessageButtons::kOk, MessageIcon::kWarning);
}

void CMainFrame::showAbout() {
  // Modal; the dialog lives on the stack for the duration of exec.
  CAboutDlg about(this);
  about.exec();
}

// cleanedUp_ makes the question and the clean-up happen only once; a later close goes straight to
// QMainWindow. Any answer but Yes ignores the event, so the window stays open.
void CMainFrame::closeEvent(QCloseEvent* event) {
  if (!cleanedUp_) {
    if (operator_.showMessage(kExitQuestion, MessageButtons::kYesNo, MessageIcon::kQuestion) !=
        MessageAnswer::kYes) {
      event->ignore();
      return;
    }
    exitCleanUp();
  }
  QMainWindow::closeEvent(event);
}

// Stops a running job first. It then removes the ModLoaderErrorTrace*.txt files from the data
// directory, saves the tool bar layout, closes the log, writes the operator settings and shuts the
// download board down. Last, it sets cleanedUp_ so it is not run again.
void CMainFrame::exitCleanUp() {
  if (view_->canStop()) view_->stop();
  QDir directory(qText(dataDirectory_));
  const QStringList traces =
      directory.entryList({QStringLiteral("ModLoaderErrorTrace*.txt")}, QDir::Files);
  for (const QString& trace : traces) directory.remove(trace);
  QSettings layout(QString::fromLatin1(kFrameworkSettingsKey), QString::fromLatin1(kProductName));
  layout.setValue(QString::fromLatin1(kToolBarLayoutKey), saveState());
  RunLog::instance().close();
  store_.saveOperator(operatorSettings_);
  view_->shutdown();
  cleanedUp_ = true;
}

}  // namespace zor::gui
