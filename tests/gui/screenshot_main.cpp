// Pictures the GUI during a download for the documentation: simulated
// phones on their USB ports (some of them refusing the flash erase), the
// options stored with automatic start, ZOR's main window, and a PNG of it
// taken while the first phones have finished and the others still load.
//
//   gui_screenshot OUTPUT.png [PHONES]
#include <QApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BoardModel.h"
#include "MainFrame.h"
#include "TsanSuppressions.h"
#include "ZORView.h"
#include "image_builder.h"
#include "temp_dir.h"
#include "usb_loader_phone.h"

ZOR_GUI_TSAN_SUPPRESSIONS

namespace {

using namespace zor;

// Phones 0..n-1; the third refuses its erase so the picture shows a FAIL.
std::vector<std::unique_ptr<sim::UsbLoaderPhone>> plugPhones(int count) {
  std::vector<std::unique_ptr<sim::UsbLoaderPhone>> phones;
  for (int i = 0; i < count; ++i) {
    platform::VirtualSerialPort port;
    if (port.plug("\\Device\\VQ_COM" + std::to_string(i), "COM" + std::to_string(12 + i)) != 0) {
      std::fprintf(stderr, "gui_screenshot: cannot make a virtual port\n");
      std::exit(1);
    }
    sim::UsbLoaderPhoneConfig config;
    if (i == 2) {
      config.faults.answerAt = 3;
      config.faults.answer = 12;
    }
    phones.push_back(std::make_unique<sim::UsbLoaderPhone>(std::move(port), config));
    phones.back()->start();
  }
  return phones;
}

// The moment worth a picture: a result on the board and a row mid-way.
bool worthAPicture(const DownloadBoard& board) {
  bool result = false;
  bool midway = false;
  for (int i = 0; i < board.rowCount(); ++i) {
    const RowState& row = board.row(i);
    result = result || row.result != kResultNone;
    midway =
        midway || (row.status == kStatusDownloading && row.percent() >= 25 && row.percent() <= 85);
  }
  return result && midway;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gui_screenshot OUTPUT.png [PHONES]\n");
    return 2;
  }
  const std::string output = argv[1];
  const int phoneCount = argc > 2 ? std::atoi(argv[2]) : 6;

  zor::test::TempDir home;
  zor::test::ScopedEnv programDir("ZOR_HOME", home.path().string());
  zor::test::ScopedEnv deviceMap("ZOR_SERIALCOMM", home.file("serialcomm"));
  const std::string image = home.file("QC6085_demo.bin");
  zor::test::ImageBuilder()
      .platform(2)
      .version("1.0.2.7")
      .entry(3, 6 << 20)
      .entry(8, 64 << 10)
      .writeTo(image);
  zor::test::writeFile(home.file("ZORCfg.ini"),
                       "[ImageDownload]\nAutoRun=1\nAutoPolling=0\nDownloadMode=0\nVerifyVer=0\n"
                       "COMUSBNum=" +
                           std::to_string(phoneCount) + "\nImage=" + image + "\n");

  QApplication app(argc, argv);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromStdString(home.file("xdg")));
  auto phones = plugPhones(phoneCount);
  int exitCode = 1;
  {
    gui::CMainFrame frame(home.path().string());
    frame.guiOperator().setMessageHook(
        [](const gui::ShownMessage&) { return MessageAnswer::kYes; });
    frame.resize(1000, 420);
    frame.show();

    const QDeadlineTimer deadline(60000);
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!worthAPicture(frame.downloadView().board()) && !deadline.hasExpired()) return;
      poll.stop();
      // One more redraw so the rows show what the board holds now.
      frame.downloadView().model().refresh();
      frame.repaint();
      exitCode = frame.grab().save(QString::fromStdString(output), "PNG") ? 0 : 1;
      if (exitCode != 0) std::fprintf(stderr, "gui_screenshot: cannot write %s\n", output.c_str());
      frame.close();
    });
    poll.start();
    QApplication::exec();
  }
  phones.clear();
  return exitCode;
}
