// msglinkspy: the message link's spy window as a program of its own, so
// that a host of the message link never loads Qt. msglink.so starts it with
// the port name as its argument and sends it the spy lines, one per line, on
// its standard input. The end of that input closes the window; "EXIT" or
// closing the window ends the program, and the message link then stops
// sending.
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QSocketNotifier>

#include "spy_dialog.h"

namespace {

constexpr qsizetype kReadBytes = 65536;

// Takes the whole lines out of `pending`, leaving a last partial line there.
QStringList wholeLines(QByteArray& pending) {
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n', start)) {
    lines << QString::fromLatin1(pending.constData() + start, end - start);
    start = end + 1;
  }
  pending.remove(0, start);
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  zor::msglink::SpyDialog dialog(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
  QObject::connect(&dialog, &QDialog::finished, &app, &QCoreApplication::quit);

  QByteArray pending;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char block[kReadBytes];
    const ssize_t got = ::read(STDIN_FILENO, block, sizeof block);
    if (got <= 0) {
      // The message link stopped the spy window, or its process ended.
      input.setEnabled(false);
      QCoreApplication::quit();
      return;
    }
    pending.append(block, got);
    dialog.addLines(wholeLines(pending));
  });
  dialog.show();
  return app.exec();
}
