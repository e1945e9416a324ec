#pragma once
// CMainFrame: the main window "ZOR". Menus, tool bar and status bar, the two
// document windows as tabs ("ImageDownload" with the download board,
// "ImageMerge"), the operator's login settings, help, about, and the exit
// procedure that stops a job and saves state.
#include <QMainWindow>
#include <memory>
#include <string>

#include "GuiOperator.h"
#include "settings/settings_store.h"
#include "zor/platform/system.h"

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;

namespace zor::gui {

class CMergeView;
class CZORView;

inline constexpr const char* kExitQuestion = "Do you want to exit?\t";
inline constexpr const char* kHelpFileName = "ZOR Help.chm";
inline constexpr const char* kHelpMissingMessage = "Can't open the help file!\r\n";
// Where the framework keeps the tool bar layout (not in ZORCfg.ini).
inline constexpr const char* kFrameworkSettingsKey = "Local AppWizard-Generated Applications";
inline constexpr const char* kToolBarLayoutKey = "CommandBars";

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  // `dataDirectory` holds ZORCfg.ini, ZORLog.txt and the trace files; the
  // help file and the helper programs come from `programsDirectory`.
  explicit CMainFrame(const std::string& dataDirectory,
                      const std::string& programsDirectory = platform::programsDirectory(),
                      QWidget* parent = nullptr);
  ~CMainFrame() override;

  GuiOperator& guiOperator() { return operator_; }
  CZORView& downloadView() { return *view_; }
  CMergeView& mergeView() { return *mergeView_; }
  QTabWidget& documents() { return *tabs_; }
  const OperatorSettings& operatorSettings() const { return operatorSettings_; }
  const SettingsStore& settings() const { return store_; }

  // Finds a menu command by its text ("&Run", "Image&Download", ...).
  QAction* command(const QString& text) const;

  bool downloadWindowOpen() const;
  bool mergeWindowOpen() const;

  // "Image&Download": shows the download window and brings it to the front.
  void showDownloadWindow();
  // "Image&Merge".
  void showMergeWindow();
  // Closing the download window's tab hides it (asking while a job runs).
  void closeDocument(int tab);
  // "&Index...".
  void openHelp();
  // "&About ZOR...".
  void showAbout();

  // The status bar's texts, by pane (0 message, 1 computer, 2 user, 3 Total,
  // 4 Error, 5-7 the lock keys).
  QString paneText(int pane) const;
  void setTotal(unsigned total);
  void setError(unsigned errors);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildMenus();
  void buildStatusBar();
  QAction* addCommand(QMenu* menu, const QString& text, const QString& prompt);
  void updateCommands();
  void exitCleanUp();

  std::string dataDirectory_;
  std::string programsDirectory_;
  SettingsStore store_;
  OperatorSettings operatorSettings_;
  GuiOperator operator_;
  QTabWidget* tabs_;
  CZORView* view_;
  CMergeView* mergeView_;
  QToolBar* toolBar_ = nullptr;
  QMenu* operationMenu_ = nullptr;
  std::vector<QLabel*> panes_;
  bool cleanedUp_ = false;
};

}  // namespace zor::gui
