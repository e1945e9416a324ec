// A download through the GUI as an operator runs it: login, options, OK,
// then simulated phones on their USB ports run their jobs to SUCCESS or
// FAIL, the status bar counts them, and Stop clears the board.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <filesystem>
#include <memory>
#include <vector>

#include "BoardModel.h"
#include "ConfigDlg.h"
#include "ControlIds.h"
#include "MainFrame.h"
#include "PasswordDlg.h"
#include "ZORView.h"
#include "gui_test_support.h"
#include "image_builder.h"
#include "sample_image.h"
#include "simulated_phone.h"
#include "usb_loader_phone.h"

namespace zor::gui {
namespace {

using test::MessageRecorder;
using test::onNextModal;
using test::ProgramHome;
using test::waitUntil;

// Gives each test its own program home with a built image and an options file, and holds the
// simulated USB-loader phones so they stay running until the test ends.
class GuiDownload : public ::testing::Test {
 protected:
  // Replaces the ini that ProgramHome wrote. AutoRun and AutoPolling are off, so nothing starts
  // before the test logs in. COMUSBNum=2 is the stored count that the first test raises to 5
  // through the options dialog.
  void SetUp() override {
    image_ = home_.file("phone.bin");
    zor::test::ImageBuilder builder;
    builder.platform(2).version("1.2.3.4").entry(3, 3000).entry(8, 2048);
    builder.writeTo(image_);
    // Image= carries the full path just written, because the frame finds the image only through
    // this ini.
    zor::test::writeFile(home_.ini(),
                         "[ImageDownload]\nAutoRun=0\nAutoPolling=0\nDownloadMode=1\n"
                         "COMUSBNum=2\nImage=" +
                             image_ + "\n");
  }

  // A phone on its USB port, already running its USB loader; `failErase`
  // makes it refuse the flash erase.
  void plugPhone(int index, bool failErase) {
    // Index i becomes device VQ_COM<i> named COM<12+i>, so phone 0 is COM12 and phone 4 is COM16.
    // The board shows them as (V)COM12 to (V)COM16 in row order, and plug reports success as 0.
    platform::VirtualSerialPort port;
    ASSERT_EQ(
        port.plug("\\Device\\VQ_COM" + std::to_string(index), "COM" + std::to_string(12 + index)),
        0);
    // A default config answers every command normally. With failErase the fault fields are set,
    // and the test expects those phones to end FAIL with the erase-failure status text.
    sim::UsbLoaderPhoneConfig config;
    if (failErase) {
      config.faults.answerAt = 3;
      config.faults.answer = 12;
    }
    // The port is moved into the phone, which then owns it. start() runs before any frame exists,
    // so every phone is already running when the board begins.
    phones_.push_back(std::make_unique<sim::UsbLoaderPhone>(std::move(port), config));
    phones_.back()->start();
  }

  // Declared first, so it is destroyed last: the phones are torn down before the program home and
  // its environment variables.
  ProgramHome home_;
  std::string image_;
  // unique_ptr keeps each phone at a fixed address while the vector grows.
  std::vector<std::unique_ptr<sim::UsbLoaderPhone>> phones_;
};

// Phones 0 and 1 download cleanly and phones 2 to 4 fail the erase, so the expected tallies are
// Total 5 and Error 3.
TEST_F(GuiDownload, LoginOptionsOkRunsThePhonesAndCountsTheResults) {
  for (int i = 0; i < 5; ++i) plugPhone(i, i >= 2);
  CMainFrame frame(home_.path());
  // Each box the frame's operator raises is recorded and answered OK unless a script is set, so no
  // message box can block the test.
  MessageRecorder messages(frame.guiOperator(), MessageAnswer::kOk);
  frame.show();

  // The handlers must be armed before trigger() opens the first modal. The login handler arms the
  // options handler before accepting, because accepting the login is what opens the options
  // dialog.
  onNextModal<CPasswordDlg>([](CPasswordDlg* login) {
    login->findChild<QLineEdit*>(controlName(ids::kPassword))->setText("tamburelo");
    onNextModal<CConfigDlg>([](CConfigDlg* options) {
      options->findChild<QRadioButton*>(controlName(ids::kModeUsb))->click();
      options->findChild<QCheckBox*>(controlName(ids::kVerifyVer))->setChecked(false);
      // Five ports match the five plugged phones, so every board row has a phone behind it.
      options->findChild<QLineEdit*>(controlName(ids::kPortCount))->setText("5");
      options->accept();
    });
    login->accept();
  });
  // Returns after both modals are answered, with the download already started: Run is disabled and
  // Stop enabled right after.
  frame.command("&Config...")->trigger();

  CZORView& view = frame.downloadView();
  ASSERT_EQ(view.board().rowCount(), 5);
  EXPECT_EQ(frame.documents().tabText(0), "ImageDownload(EVDO 1X(QC6085))");
  EXPECT_EQ(frame.documents().tabToolTip(0), "phone.bin [1.2.3.4]");
  EXPECT_FALSE(frame.command("&Run")->isEnabled());
  EXPECT_TRUE(frame.command("&Stop")->isEnabled());

  BoardModel& model = view.model();
  // Reads a row's Result column. It stays empty until that row's job ends.
  auto resultOf = [&](int row) {
    return model.data(model.index(row, kColumnResult), Qt::DisplayRole).toString();
  };
  // Allows up to 60 seconds for all five rows. On timeout, the number of recorded message boxes is
  // printed with the failure.
  ASSERT_TRUE(waitUntil(
      [&] {
        for (int row = 0; row < 5; ++row) {
          if (resultOf(row).isEmpty()) return false;
        }
        return true;
      },
      60000))
      << messages.texts().size();

  for (int row = 0; row < 5; ++row) {
    SCOPED_TRACE(row);
    // Row r must be port COM<12+r>, so rows follow the plug order.
    const QString port = QStringLiteral("(V)COM%1").arg(12 + row);
    EXPECT_EQ(model.data(model.index(row, kColumnCom), Qt::DisplayRole).toString(), port);
    EXPECT_EQ(resultOf(row), row < 2 ? "SUCCESS" : "FAIL");
    EXPECT_EQ(model.data(model.index(row, kColumnStatus), Qt::DisplayRole).toString(),
              row < 2 ? "Downloaded the image." : "Erashflash cmd failed!Please look over log!");
  }
  EXPECT_EQ(frame.paneText(3), "Total: 5");
  EXPECT_EQ(frame.paneText(4), "Error: 3");
  // The options reached the settings only in memory until exit.
  EXPECT_EQ(view.configDialog()->options().comUsbNum, 5);

  // Closing the board while the job runs asks first; No keeps it.
  messages.answers = {MessageAnswer::kNo};
  // Emitting the signal stands in for the tab's close button. The recorder answers No to the
  // question it raises.
  Q_EMIT frame.documents().tabCloseRequested(0);
  // The trailing tab is part of the message and is compared exactly.
  EXPECT_EQ(messages.shown.back().text, "Runing. Do you want to close?\t");
  EXPECT_TRUE(frame.downloadWindowOpen());
  EXPECT_TRUE(view.board().running());

  // Stop waits for the workers behind the closing dialog and blanks the rows.
  frame.command("&Stop")->trigger();
  // running() is already false when trigger() returns, so Stop completes before returning.
  EXPECT_FALSE(view.board().running());
  EXPECT_EQ(resultOf(0), "");
  EXPECT_TRUE(frame.command("&Run")->isEnabled());
  // Stop blanks the results but leaves the total at 5.
  EXPECT_EQ(frame.paneText(3), "Total: 5");

  // Yes answers the exit question. The ini is read only after close() because the new port count
  // reaches the file on exit.
  messages.answers = {MessageAnswer::kYes};
  frame.close();
  EXPECT_NE(zor::test::readFile(home_.ini()).find("COMUSBNum=5"), std::string::npos);
}

// A NXP5209 phone downloaded in mode "USB" with RetainNV keeps its
// calibration: the station's NV keeper with the build's nvstore.so,
// modstarter.so and framework.
TEST_F(GuiDownload, AnNxp5209PhoneKeepsItsCalibration) {
  // Overrides ProgramHome's ZOR_PROGRAMS with the build's program directory for this test only.
  // The ScopedEnv restores the old value when it goes out of scope.
  zor::test::ScopedEnv programs("ZOR_PROGRAMS", ZOR_PROGRAMS_DIR);
  // A sample image with no boot part, built from a recipe whose version the phone also reports
  // below.
  const sim::SampleImageRecipe recipe{.platform = 0, .bootPart = false, .scaleKiB = 64};
  ASSERT_TRUE(sim::writeSampleImage(image_, recipe));
  // Rewrites the fixture's ini: DownloadMode=0, one port, RetainNV on, version check off.
  zor::test::writeFile(home_.ini(),
                       "[ImageDownload]\nAutoRun=0\nAutoPolling=0\nDownloadMode=0\n"
                       "COMUSBNum=1\nRetainNV=1\nVerifyVer=0\nImage=" +
                           image_ + "\n");
  sim::SimulatedPhoneConfig config;
  // Mode 0 and COM12 match DownloadMode=0 and the first port name of the board.
  config.mode = 0;
  config.usbPort = "COM12";
  config.modem.loader.nxp5209BootRom = true;
  const auto version = sim::sampleImageVersion(recipe);
  // The loader reports the image's own version, so a version check would pass either way.
  std::copy(version.begin(), version.end(), config.modem.loader.version.begin());
  config.nv = sim::Nxp5209NvConfig{};
  sim::SimulatedPhone phone(config);
  ASSERT_EQ(phone.start(), 0);
  // Snapshots the phone's three NV sections before the download. The test passes only if they come
  // back identical afterwards.
  const auto calibration = phone.nvSections();
  ASSERT_EQ(calibration.size(), 3u);

  CMainFrame frame(home_.path());
  MessageRecorder messages(frame.guiOperator(), MessageAnswer::kOk);
  frame.show();
  onNextModal<CPasswordDlg>([](CPasswordDlg* login) {
    login->findChild<QLineEdit*>(controlName(ids::kPassword))->setText("tamburelo");
    // The options are accepted unchanged, so the ini settings apply exactly as written.
    onNextModal<CConfigDlg>([](CConfigDlg* options) { options->accept(); });
    login->accept();
  });
  frame.command("&Config...")->trigger();

  BoardModel& model = frame.downloadView().model();
  auto result = [&] {
    return model.data(model.index(0, kColumnResult), Qt::DisplayRole).toString();
  };
  ASSERT_TRUE(waitUntil([&] { return !result().isEmpty(); }, 60000));
  // On failure, the row's status text is printed to explain the result.
  EXPECT_EQ(result(), "SUCCESS")
      << model.data(model.index(0, kColumnStatus), Qt::DisplayRole).toString().toStdString();
  // The board is stopped, then the phone, before the NV sections are read back and compared with
  // the snapshot.
  frame.command("&Stop")->trigger();
  phone.stop();
  EXPECT_EQ(phone.nvSections(), calibration);
  // The NV keeper leaves a backup folder named by platform and lot under the program home.
  EXPECT_TRUE(std::filesystem::is_directory(home_.file("Backup/NXP5209-LOT01")));
  messages.answers = {MessageAnswer::kYes};
  frame.close();
}

}  // namespace
}  // namespace zor::gui
