#pragma once
// Helpers for GUI tests: answering the modal dialogs a call opens, recording
// the message boxes the GUI operator shows, and a program directory of the
// test's own.
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "GuiOperator.h"
#include "temp_dir.h"

namespace zor::gui::test {

// When a modal dialog of type T shows (within about thirty seconds: a file
// dialog on a busy machine takes its time), `act` runs on it. Otherwise the
// modal widget in the way, if any, is closed, so the caller's checks fail
// instead of the test hanging in that dialog.
template <typename T>
void onNextModal(std::function<void(T*)> act, int triesLeft = 3000) {
  QTimer::singleShot(10, [act, triesLeft] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<T*>(modal);
    if (dialog != nullptr && dialog->isVisible()) {
      act(dialog);
      // A dialog may refuse an answer it is not ready for (a file dialog
      // still reading its folder ignores accept()): while the same dialog
      // stays open, answer it again, and close it when the tries run out.
      QPointer<T> answered(dialog);
      QTimer::singleShot(200, [answered, act, triesLeft] {
        if (answered == nullptr || !answered->isVisible()) return;
        if (triesLeft > 20) {
          onNextModal<T>(act, triesLeft - 20);
        } else {
          std::fprintf(stderr, "onNextModal: the dialog stayed open; closing %s\n",
                       answered->metaObject()->className());
          answered->close();
        }
      });
    } else if (triesLeft > 0) {
      onNextModal<T>(act, triesLeft - 1);
    } else if (modal != nullptr) {
      std::fprintf(stderr, "onNextModal: the expected dialog never showed; closing %s\n",
                   modal->metaObject()->className());
      modal->close();
    }
  });
}

// Turns the event loop until `done` or the time runs out; true when done.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Records the message boxes of a GUI operator and answers them from a
// script (then with `fallback`).
class MessageRecorder {
 public:
  explicit MessageRecorder(GuiOperator& op, MessageAnswer fallback = MessageAnswer::kOk)
      : fallback_(fallback) {
    op.setMessageHook([this](const ShownMessage& message) {
      shown.push_back(message);
      if (answers.empty()) return fallback_;
      MessageAnswer next = answers.front();
      answers.pop_front();
      return next;
    });
  }

  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& m : shown) out.push_back(m.text);
    return out;
  }

  std::vector<ShownMessage> shown;
  std::deque<MessageAnswer> answers;

 private:
  MessageAnswer fallback_;
};

// A station directory for one test: ZOR_HOME, ZOR_PROGRAMS, the serial
// device map and the framework's own settings (the tool bar layout) point
// into it, and the download options start without AutoRun.
class ProgramHome {
 public:
  ProgramHome()
      : home_("ZOR_HOME", dir_.path().string()),
        programs_("ZOR_PROGRAMS", dir_.path().string()),
        map_("ZOR_SERIALCOMM", dir_.file("serialcomm")) {
    // Qt reads XDG_CONFIG_HOME once per process; setPath() works every time.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(dir_.file("xdg")));
    zor::test::writeFile(ini(), "[ImageDownload]\nAutoRun=0\n");
  }
  std::string path() const { return dir_.path().string(); }
  std::string file(const std::string& name) const { return dir_.file(name); }
  std::string ini() const { return dir_.file("ZORCfg.ini"); }

 private:
  zor::test::TempDir dir_;
  zor::test::ScopedEnv home_;
  zor::test::ScopedEnv programs_;
  zor::test::ScopedEnv map_;
};

}  // namespace zor::gui::test
