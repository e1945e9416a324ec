/*
 * Starts the interactive tool in a fixed order: data directory check, single-instance claim, main
 * window creation and showing, and then publishing that window so later starts can raise it. An
 * optional timed screenshot is armed last. A false result makes main end with 0.
 */
#include "ZORApp.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "MainFrame.h"
#include "QtText.h"
#include "app/product.h"
#include "settings/data_directory.h"
#include "zor/platform/system.h"

namespace zor::gui {

CZORApp::CZORApp() = default;
CZORApp::~CZORApp() = default;

bool CZORApp::InitInstance() {
  // Settings and log entries of a station that cannot write them would be
  // lost without a word: say so once and do not start.
  if (auto problem = dataDirectoryProblem()) {
    std::fprintf(stderr, "ZOR: %s\n", problem->c_str());
    QMessageBox::critical(nullptr, QString::fromLatin1(kProductName), qText(*problem));
    return false;
  }
  // Claiming comes before the window is built, so a refused start never creates one.
  if (!instance_.claim()) return false;
  QApplication::setApplicationName(QStringLiteral("ZOR"));
  mainFrame_ = std::make_unique<CMainFrame>(platform::dataDirectory());
  mainFrame_->show();
  instance_.publish(mainFrame_.get());
  if (auto request = platform::environmentValue("ZOR_SCREENSHOT"); request && !request->empty()) {
    armScreenshot(*request);
  }
  return true;
}

void CZORApp::armScreenshot(const std::string& request) {
  std::string file = request;
  int seconds = 5;
  // "/tmp/a.png:3" gives file "/tmp/a.png" and 3 seconds; a suffix that is not a number gives 0
  // seconds.
  if (const size_t colon = request.rfind(':'); colon != std::string::npos) {
    file = request.substr(0, colon);
    seconds = std::atoi(request.c_str() + colon + 1);
  }
  QTimer::singleShot(seconds * 1000, mainFrame_.get(), [this, file] {
    const bool saved = mainFrame_->grab().save(qText(file), "PNG");
    if (!saved) std::fprintf(stderr, "ZOR: cannot save the screenshot to %s\n", file.c_str());
    // Answers Yes to every message, so any question asked during close, such as closing while
    // running, does not wait for an operator.
    mainFrame_->guiOperator().setMessageHook(
        [](const ShownMessage&) { return MessageAnswer::kYes; });
    mainFrame_->close();
  });
}

}  // namespace zor::gui
