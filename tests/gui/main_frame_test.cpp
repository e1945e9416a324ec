// The main window: its commands and their prompts, the status bar, hiding
// and showing the download window, help, about, and the exit procedure.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTabWidget>

#include "AboutDlg.h"
#include "MainFrame.h"
#include "PasswordDlg.h"
#include "PlatformDlg.h"
#include "ZORApp.h"
#include "ZORView.h"
#include "app/build_version.h"
#include "gui_test_support.h"
#include "image_builder.h"
#include "log/run_log.h"

namespace zor::gui {
namespace {

using test::MessageRecorder;
using test::onNextModal;
using test::ProgramHome;

// Lists the texts of the menu-bar actions that are visible. The Operation menu is hidden while the
// download window is closed.
QStringList visibleMenus(const CMainFrame& frame) {
  QStringList titles;
  for (QAction* action : frame.menuBar()->actions()) {
    if (action->isVisible()) titles << action->text();
  }
  return titles;
}

// Each command is found by its menu text, mnemonic '&' included. Its status-bar prompt and tool
// tip are compared exactly.
TEST(MainFrame, CommandsCarryTheirPromptsAndToolTips) {
  ProgramHome home;
  CMainFrame frame(home.path());
  EXPECT_EQ(frame.windowTitle(), "ZOR");
  struct Command {
    const char *text, *prompt, *tip;
  };
  const Command commands[] = {
      {"Image&Download", "Show the image download", "ImageDownload"},
      {"Image&Merge", "Show the image merge", "ImageMerge"},
      {"&Run", "Run download", "Run"},
      {"&Stop", "Stop download", "Stop"},
      {"&Config...", "Config download", "Config"},
      {"&Merge...", "Merge iamge", "Merge"},
      {"&Index...", "Display help index", "Index"},
  };
  for (const Command& c : commands) {
    SCOPED_TRACE(c.text);
    QAction* action = frame.command(c.text);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->statusTip(), c.prompt);
    EXPECT_EQ(action->toolTip(), c.tip);
  }
  // These commands are only required to exist.
  for (const char* text : {"E&xit", "&Toolbar", "&Customize...", "&Status Bar", "&About ZOR..."}) {
    EXPECT_NE(frame.command(text), nullptr) << text;
  }
  EXPECT_EQ(visibleMenus(frame), (QStringList{"&File", "&View", "&Operation", "&Help"}));
}

// Panes are looked up by index. Pane 6 is not checked here.
TEST(MainFrame, StatusBarHasItsEightPanes) {
  ProgramHome home;
  CMainFrame frame(home.path());
  // Only the prefixes are checked, since machine and user names differ between hosts.
  EXPECT_TRUE(frame.paneText(1).startsWith("Computer name: "));
  EXPECT_TRUE(frame.paneText(2).startsWith("User name: "));
  EXPECT_EQ(frame.paneText(3), "Total: 0");
  EXPECT_EQ(frame.paneText(4), "Error: 0");
  EXPECT_EQ(frame.paneText(5), "CAP");
  EXPECT_EQ(frame.paneText(7), "SCRL");
  frame.setTotal(5);
  frame.setError(3);
  EXPECT_EQ(frame.paneText(3), "Total: 5");
  EXPECT_EQ(frame.paneText(4), "Error: 3");
}

TEST(MainFrame, ClosingTheIdleBoardHidesItUntilImageDownload) {
  ProgramHome home;
  CMainFrame frame(home.path());
  MessageRecorder messages(frame.guiOperator());
  frame.show();
  QTabWidget& tabs = frame.documents();
  ASSERT_EQ(tabs.indexOf(&frame.downloadView()), 0);
  EXPECT_FALSE(frame.mergeWindowOpen());

  // With the board idle, closing asks nothing and removes the window together with the Operation
  // menu.
  Q_EMIT tabs.tabCloseRequested(0);
  EXPECT_TRUE(messages.shown.empty());  // idle: no question
  EXPECT_FALSE(frame.downloadWindowOpen());
  EXPECT_EQ(visibleMenus(frame), (QStringList{"&File", "&View", "&Help"}));

  // Reopens the same view and makes it the current tab.
  frame.command("Image&Download")->trigger();
  EXPECT_TRUE(frame.downloadWindowOpen());
  EXPECT_EQ(tabs.currentWidget(), &frame.downloadView());
  EXPECT_TRUE(frame.command("&Config...")->isEnabled());
  EXPECT_EQ(visibleMenus(frame), (QStringList{"&File", "&View", "&Operation", "&Help"}));

  // Without a stored platform the platform dialog asks first.
  bool asked = false;
  // ProgramHome's ini stores no platform, so the platform dialog must appear first.
  onNextModal<CPlatformDlg>([&asked](CPlatformDlg* platform) {
    asked = true;
    platform->accept();
  });
  frame.command("Image&Merge")->trigger();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(frame.mergeWindowOpen());
  // Answers Yes to the question raised by close().
  messages.answers = {MessageAnswer::kYes};
  frame.close();
}

TEST(MainFrame, ImageMergeNeedsAUserAboveZero) {
  ProgramHome home;
  // User=0 disables Image Merge. Calling showMergeWindow() directly also opens nothing.
  zor::test::writeFile(home.ini(), "[ImageDownload]\nAutoRun=0\n[ZOR]\nUser=0\n");
  CMainFrame frame(home.path());
  EXPECT_FALSE(frame.command("Image&Merge")->isEnabled());
  frame.showMergeWindow();
  EXPECT_FALSE(frame.mergeWindowOpen());
}

TEST(MainFrame, MissingHelpFileOnlyShowsItsPath) {
  ProgramHome home;
  CMainFrame frame(home.path());
  MessageRecorder messages(frame.guiOperator());
  frame.command("&Index...")->trigger();
  // The help path is the program home followed by "/ZOR Help.chm". Only this message is shown.
  EXPECT_EQ(messages.texts(), std::vector<std::string>{"Can't open the help file!\r\n" +
                                                       home.path() + "/ZOR Help.chm\t"});
}

TEST(MainFrame, ALogThatCannotBeOpenedIsReported) {
  ProgramHome home;
  // A folder at the log path makes the open fail inside the frame's constructor, so the handler is
  // armed before the frame is built.
  std::filesystem::create_directory(home.file("ZORLog.txt"));  // a folder in its place
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  onNextModal<QMessageBox>([&](QMessageBox* box) {
    text = box->text();
    icon = box->icon();
    box->accept();
  });
  CMainFrame frame(home.path());
  EXPECT_TRUE(text.startsWith(QString::fromStdString(home.file("ZORLog.txt") + ": ")))
      << text.toStdString();
  EXPECT_EQ(icon, QMessageBox::Critical);
  // The run log singleton stays closed after the failure.
  EXPECT_FALSE(RunLog::instance().isOpen());
}

TEST(ZORApp, ADataDirectoryThatCannotBeWrittenStopsTheStart) {
  ProgramHome home;
  // ZOR_HOME points at a directory that does not exist, for this scope only.
  zor::test::ScopedEnv absent("ZOR_HOME", home.file("absent"));
  QString text;
  onNextModal<QMessageBox>([&](QMessageBox* box) {
    text = box->text();
    box->accept();
  });
  CZORApp app;
  // InitInstance fails and creates no main frame; the message names the missing directory.
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(app.mainFrame(), nullptr);
  EXPECT_TRUE(text.startsWith(
      QString::fromStdString("The data directory " + home.file("absent") + " does not exist")))
      << text.toStdString();
}

// No frame is needed. The version label is fixed text, while the build label is assembled from
// buildVersion() and buildRevision().
TEST(MainFrame, AboutBoxShowsTheVersion) {
  CAboutDlg about;
  EXPECT_EQ(about.windowTitle(), "About ZOR");
  EXPECT_EQ(about.findChild<QLabel*>("version")->text(), "ZOR V1.1.1.02");
  EXPECT_EQ(about.findChild<QLabel*>("build")->text().toStdString(),
            std::string("Build ") + buildVersion() + ", revision " + buildRevision());
}

TEST(MainFrame, ExitAsksThenCleansUp) {
  ProgramHome home;
  // Only ModLoaderErrorTrace files are removed on exit; ModLoaderTrace.txt must survive.
  const std::string trace = home.file("ModLoaderErrorTrace4711.txt");
  const std::string other = home.file("ModLoaderTrace.txt");
  zor::test::writeFile(trace, "x");
  zor::test::writeFile(other, "x");
  zor::test::writeFile(home.ini(), "[ImageDownload]\nAutoRun=0\nCOMUSBNum=3\n[ZOR]\nLevel=1\n");

  CMainFrame frame(home.path());
  // The No fallback refuses the exit, so the window and the trace file both stay.
  MessageRecorder messages(frame.guiOperator(), MessageAnswer::kNo);
  frame.show();
  frame.close();
  EXPECT_EQ(messages.texts(), std::vector<std::string>{"Do you want to exit?\t"});
  EXPECT_EQ(messages.shown[0].buttons, MessageButtons::kYesNo);
  EXPECT_EQ(messages.shown[0].icon, MessageIcon::kQuestion);
  EXPECT_TRUE(frame.isVisible());
  EXPECT_TRUE(std::filesystem::exists(trace));

  messages.answers = {MessageAnswer::kYes};
  frame.close();
  EXPECT_FALSE(frame.isVisible());
  EXPECT_FALSE(std::filesystem::exists(trace));
  EXPECT_TRUE(std::filesystem::exists(other));
  // Exit keeps the keys already in the ini, from both sections.
  const std::string ini = zor::test::readFile(home.ini());
  EXPECT_NE(ini.find("Level=1"), std::string::npos);
  EXPECT_NE(ini.find("COMUSBNum=3"), std::string::npos);
  // The xdg folder is where ProgramHome points QSettings, so the tool bar layout was saved there
  // on exit.
  EXPECT_TRUE(std::filesystem::exists(home.file("xdg")));  // the tool bar layout
}

TEST(MainFrame, AutomaticStartRunsAPassingImageAndLogsInOtherwise) {
  ProgramHome home;
  const std::string image = home.file("phone.bin");
  zor::test::ImageBuilder().platform(0).entry(3, 100).writeTo(image);
  {
    // The block scope destroys the first frame before the second one is built on a changed ini.
    zor::test::writeFile(home.ini(),
                         "[ImageDownload]\nAutoRun=1\nCOMUSBNum=3\nImage=" + image + "\n");
    CMainFrame frame(home.path());
    MessageRecorder messages(frame.guiOperator(), MessageAnswer::kYes);
    frame.show();
    // With AutoRun and a readable image, show() starts the board without a login. It has three
    // rows, from COMUSBNum=3.
    ASSERT_TRUE(test::waitUntil([&] { return frame.downloadView().board().running(); }));
    EXPECT_EQ(frame.downloadView().board().rowCount(), 3);
    EXPECT_EQ(frame.documents().tabText(0), "ImageDownload(GSM/EGPRS(NXP5209))");
    frame.close();
  }
  // The image named here does not exist, so AutoRun falls back to the login dialog. Rejecting the
  // login leaves the board idle.
  zor::test::writeFile(home.ini(),
                       "[ImageDownload]\nAutoRun=1\nImage=" + home.file("gone.bin") + "\n");
  CMainFrame frame(home.path());
  MessageRecorder messages(frame.guiOperator(), MessageAnswer::kYes);
  bool loginShown = false;
  onNextModal<CPasswordDlg>([&loginShown](CPasswordDlg* login) {
    loginShown = true;
    login->reject();
  });
  frame.show();
  EXPECT_TRUE(test::waitUntil([&] { return loginShown; }));
  EXPECT_FALSE(frame.downloadView().board().running());
  frame.close();
}

}  // namespace
}  // namespace zor::gui
