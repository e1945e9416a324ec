// msglinkspy.so: the message link's spy window, a small Qt dialog "Spy" with
// a list of lines, a "CLEAR" and an "EXIT" button. msglink.so loads it only
// where a display exists, so the message link itself never needs Qt.
//
// Windows live on the Qt application's thread: the host's own when it runs
// one, else a thread of this library with an application of its own. Calls
// from other threads are handed to that thread; lines are posted without
// waiting, so a receive thread never waits for the screen.
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#define SPY_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kListMinimumWidth = 600;

std::mutex applicationLock;
std::condition_variable applicationStarted;
std::thread applicationThread;
bool applicationReady = false;

// A host that ends without closing the message link leaves the library's
// application thread running: by then Qt's own statics may be gone, so it
// is left alone rather than taken down.
struct ApplicationThreadEnd {
  ~ApplicationThreadEnd() {
    if (applicationThread.joinable()) applicationThread.detach();
  }
} applicationThreadEnd;

QCoreApplication* ensureApplication() {
  if (QCoreApplication* app = QCoreApplication::instance()) return app;
  std::unique_lock lock(applicationLock);
  if (!applicationThread.joinable()) {
    applicationThread = std::thread([] {
      static int argc = 1;
      static char name[] = "msglink-spy";
      static char* argv[] = {name, nullptr};
      QApplication app(argc, argv);
      app.setQuitOnLastWindowClosed(false);
      {
        std::lock_guard ready(applicationLock);
        applicationReady = true;
      }
      applicationStarted.notify_all();
      app.exec();
    });
  }
  applicationStarted.wait(lock, [] { return applicationReady; });
  return QCoreApplication::instance();
}

void onGuiThread(const std::function<void()>& fn) {
  QCoreApplication* app = ensureApplication();
  if (QThread::currentThread() == app->thread())
    fn();
  else
    QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

struct SpyWindow {
  QString title;
  QPointer<QDialog> dialog;
  QPointer<QListWidget> list;
};

void buildDialog(SpyWindow& window) {
  auto* dialog = new QDialog;
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(false);
  dialog->setWindowTitle(window.title);
  // Long lines scroll sideways instead of being cut or wrapped.
  auto* list = new QListWidget(dialog);
  list->setMinimumWidth(kListMinimumWidth);
  list->setUniformItemSizes(true);
  list->setWordWrap(false);
  list->setTextElideMode(Qt::ElideNone);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* clear = new QPushButton("CLEAR", dialog);
  auto* exit = new QPushButton("EXIT", dialog);
  const QString title = window.title;
  QObject::connect(clear, &QPushButton::clicked, dialog, [dialog, list, title] {
    list->clear();
    dialog->setWindowTitle(title);
  });
  // EXIT and closing the window end the spy window; the spy itself goes on.
  QObject::connect(exit, &QPushButton::clicked, dialog, &QDialog::close);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(clear);
  buttons->addWidget(exit);
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(list);
  layout->addLayout(buttons);
  dialog->move(20, 460);
  dialog->show();
  window.dialog = dialog;
  window.list = list;
}

}  // namespace

// Opens the window "Spy: <port>"; null when no window can be made.
SPY_EXPORT void* SpyWindowOpen(const char* portName) {
  auto* window = new SpyWindow;
  window->title =
      QStringLiteral("Spy: %1").arg(QString::fromLatin1(portName != nullptr ? portName : ""));
  onGuiThread([window] { buildDialog(*window); });
  return window;
}

// Adds lines at the end, selects the last one and scrolls to it.
SPY_EXPORT void SpyWindowAddLines(void* handle, const char* const* lines, int count) {
  auto* window = static_cast<SpyWindow*>(handle);
  if (window == nullptr || lines == nullptr || count <= 0) return;
  QStringList copy;
  for (int i = 0; i < count; ++i) copy << QString::fromLatin1(lines[i]);
  QPointer<QListWidget> list = window->list;
  QMetaObject::invokeMethod(ensureApplication(), [list, copy] {
    if (!list) return;  // the window was closed
    list->addItems(copy);
    list->setCurrentRow(list->count() - 1);
    list->scrollToBottom();
  });
}

// Lines shown in the open spy window of `portName`, counted after every line
// posted before; -1 when no such window is open.
SPY_EXPORT int SpyWindowLinesOf(const char* portName) {
  const QString title =
      QStringLiteral("Spy: %1").arg(QString::fromLatin1(portName != nullptr ? portName : ""));
  int count = -1;
  onGuiThread([&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->windowTitle() != title || !widget->isVisible()) continue;
      if (auto* list = widget->findChild<QListWidget*>()) count = list->count();
    }
  });
  return count;
}

// Ends the library's own application thread, if it started one (the message
// link's Close): every window of it closes.
SPY_EXPORT void SpyWindowShutdown() {
  std::lock_guard lock(applicationLock);
  if (!applicationThread.joinable()) return;
  // Windows still open and those closed but not yet deleted go before the
  // application does, on its own thread.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [] {
    QApplication::closeAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::quit();
  });
  applicationThread.join();
  applicationReady = false;
}

SPY_EXPORT void SpyWindowClose(void* handle) {
  auto* window = static_cast<SpyWindow*>(handle);
  if (window == nullptr) return;
  onGuiThread([window] {
    if (window->dialog) window->dialog->close();
  });
  delete window;
}
