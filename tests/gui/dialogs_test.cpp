// The options dialog and its port and FTM dialogs, the version dialogs and
// the platform dialog, driven as an operator would through their controls.
#include <gtest/gtest.h>

#include <filesystem>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "COMConfigDlg.h"
#include "ClosingDlg.h"
#include "ConfigDlg.h"
#include "ControlIds.h"
#include "FTMConfigDlg.h"
#include "PlatformDlg.h"
#include "ReVersionDlg.h"
#include "SpinButtons.h"
#include "VersionDlg.h"
#include "gui_test_support.h"
#include "image_builder.h"
#include "temp_dir.h"

namespace zor::gui {
namespace {

using test::MessageRecorder;
using test::onNextModal;
using test::ProgramHome;

// Looks a child up by the object name controlName gives the id. A missing one records a failure
// naming the id and returns null.
template <typename T>
T* control(const QWidget& dialog, int id) {
  T* found = dialog.findChild<T*>(controlName(id));
  EXPECT_NE(found, nullptr) << "control " << id;
  return found;
}

// --- Port dialog -----------------------------------------------------------

TEST(PortDialog, RefusesAPortChosenTwiceAndFocusesTheLaterList) {
  // Records each message the dialog shows through op, so the test can compare texts and captions.
  GuiOperator op;
  MessageRecorder messages(op);
  PortNames ports{"COM3", "COM4", "COM7", "COM8", "COM9", "COM10", "COM11", "COM12"};
  const PortNames before = ports;
  // Four lists are shown, and lists 1 and 3 both get COM5. OK must refuse with the tab-ended
  // message, focus the later list, stay open and leave ports untouched.
  CCOMConfigDlg dialog(op, ports, 4);
  dialog.show();
  control<QComboBox>(dialog, ids::kFirstPortList + 1)->setCurrentText("COM5");
  control<QComboBox>(dialog, ids::kFirstPortList + 3)->setCurrentText("COM5");

  dialog.accept();

  EXPECT_EQ(messages.texts(), std::vector<std::string>{"COM5 already exists!\t"});
  EXPECT_EQ(dialog.focusWidget(), control<QComboBox>(dialog, ids::kFirstPortList + 3));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(ports, before);

  control<QComboBox>(dialog, ids::kFirstPortList + 3)->setCurrentText("COM32");
  // Once the clash is gone, OK writes only the edited slots 1 and 3 into ports; the other six keep
  // their names.
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(ports, (PortNames{"COM3", "COM5", "COM7", "COM32", "COM9", "COM10", "COM11", "COM12"}));
}

TEST(PortDialog, ShowsAtMostEightListsAndKeepsUnlistedNames) {
  GuiOperator op;
  PortNames ports{"COM3", "COM44", "COM5", "COM6", "COM7", "COM8", "COM9", "COM10"};
  // Counts above 8 are expected to clamp to 8 and negative ones to 0. A list and its label are
  // visible only below that count.
  for (int count : {12, 3, -1}) {
    SCOPED_TRACE(count);
    CCOMConfigDlg dialog(op, ports, count);
    const int expected = count > 8 ? 8 : count < 0 ? 0 : count;
    EXPECT_EQ(dialog.shownLists(), expected);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(!control<QComboBox>(dialog, ids::kFirstPortList + i)->isHidden(), i < expected);
      EXPECT_EQ(!control<QLabel>(dialog, ids::kFirstPortLabel + i)->isHidden(), i < expected);
    }
  }
  // A stored name the lists do not offer survives OK untouched.
  CCOMConfigDlg dialog(op, ports, 3);
  EXPECT_EQ(control<QComboBox>(dialog, ids::kFirstPortList + 1)->currentIndex(), -1);
  dialog.accept();
  EXPECT_EQ(ports[1], "COM44");
}

// --- Options dialog --------------------------------------------------------

class OptionsDialog : public ::testing::Test {
 protected:
  // The image is for platform 2 and has four entries. Later tests treat it as enabling every
  // download type.
  void SetUp() override {
    image_ = home_.file("phone.bin");
    zor::test::ImageBuilder()
        .platform(2)
        .entry(1, 300)
        .entry(2, 400)
        .entry(3, 900)
        .entry(7, 500)
        .writeTo(image_);
  }

  // Every options file starts with the ImageDownload section and AutoRun=0, and each test appends
  // its own keys.
  void writeOptions(const std::string& lines) {
    zor::test::writeFile(home_.ini(), "[ImageDownload]\nAutoRun=0\n" + lines);
  }

  // Uses isHidden rather than isVisible, because several tests never show the dialog and isVisible
  // would then be false for every control.
  bool shown(const CConfigDlg& dialog, int id) { return !control<QWidget>(dialog, id)->isHidden(); }

  ProgramHome home_;
  std::string image_;
  // store_ reads home_.ini(), so home_ must stay declared before it and be constructed first.
  SettingsStore store_{home_.ini()};
  GuiOperator op_;
  FtmFlags ftm_;
};

TEST_F(OptionsDialog, ModeDecidesWhichControlsShow) {
  writeOptions("DownloadMode=1\n");
  CConfigDlg dialog(store_, op_, ftm_);
  dialog.prepareOpening();

  // One row for each mode radio: the expected port group title and label, and whether the COM
  // boxes, port dialog button, Set FTM, write version and verify version controls are shown.
  struct Look {
    int radio;
    const char* group;
    const char* label;
    bool comPorts, setFtm, writeVer, verifyVer;
  };
  const Look looks[] = {
      {ids::kModeComUsb, "COM", "Extended COM Number", true, true, true, false},
      {ids::kModeUsb, "Virtual COM", "Virtual COM Number", false, false, false, true},
      {ids::kModeUsbUsb, "Virtual COM", "Virtual COM Number", false, true, true, false},
  };
  for (const Look& look : looks) {
    SCOPED_TRACE(look.radio);
    // Mode 1 is the stored one; the others are switched to by a click.
    if (look.radio != ids::kModeComUsb) control<QRadioButton>(dialog, look.radio)->click();
    EXPECT_EQ(control<QGroupBox>(dialog, ids::kPortGroup)->title(), look.group);
    EXPECT_EQ(control<QLabel>(dialog, ids::kPortLabel)->text(), look.label);
    EXPECT_EQ(shown(dialog, ids::kCom1), look.comPorts);
    EXPECT_EQ(shown(dialog, ids::kCom2), look.comPorts);
    EXPECT_EQ(shown(dialog, ids::kPortDialog), look.comPorts);
    EXPECT_EQ(shown(dialog, ids::kSetFtm), look.setFtm);
    EXPECT_EQ(shown(dialog, ids::kWriteVer), look.writeVer);
    EXPECT_EQ(shown(dialog, ids::kVerifyVer), look.verifyVer);
  }
  // These three stay hidden whichever mode is chosen.
  for (int hidden : {ids::kRetainNv, ids::kAutoRun, ids::kAutoPolling}) {
    EXPECT_FALSE(shown(dialog, hidden));
  }
}

// Stored mode 7 is not a known mode, so the dialog opens as USB, and OK stores USB back.
TEST_F(OptionsDialog, UnknownStoredModeOpensAsUsb) {
  writeOptions("DownloadMode=7\nImage=" + image_ + "\n");
  CConfigDlg dialog(store_, op_, ftm_);
  dialog.prepareOpening();
  EXPECT_EQ(dialog.shownMode(), kModeUsb);
  EXPECT_TRUE(shown(dialog, ids::kVerifyVer));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.options().downloadMode, kModeUsb);
}

TEST_F(OptionsDialog, SpinAndNumberFieldFollowEachOther) {
  writeOptions("COMUSBNum=7\n");
  CConfigDlg dialog(store_, op_, ftm_);
  dialog.prepareOpening();
  auto* field = control<QLineEdit>(dialog, ids::kPortCount);
  auto* spin = control<SpinButtons>(dialog, ids::kPortSpin);
  EXPECT_EQ(field->text(), "7");
  EXPECT_EQ(spin->position(), 7);
  // The second step is clamped because the range ends at 8. Typed text moves the spin, and a spin
  // step rewrites the text.
  spin->stepUp();
  spin->stepUp();  // the range ends at 8
  EXPECT_EQ(field->text(), "8");
  field->setText("");
  QTest::keyClicks(field, "3");
  EXPECT_EQ(spin->position(), 3);
  spin->stepDown();
  EXPECT_EQ(field->text(), "2");
}

TEST_F(OptionsDialog, OkTakesTheValuesOnlyWhenTheImageAndCountPass) {
  writeOptions("DownloadMode=1\nImage=" + image_ + "\n");
  MessageRecorder messages(op_);
  CConfigDlg dialog(store_, op_, ftm_);
  dialog.prepareOpening();
  dialog.show();
  auto* count = control<QLineEdit>(dialog, ids::kPortCount);

  // A count of 12 is refused with a message and focus on the field. No image is checked, and
  // options() still hold 8 rather than the refused 12.
  count->setText("12");
  dialog.accept();
  EXPECT_EQ(messages.texts(), std::vector<std::string>{"Please enter an integer between 0 and 8."});
  EXPECT_EQ(dialog.focusWidget(), count);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.checkedImage(), nullptr);
  EXPECT_EQ(dialog.options().comUsbNum, 8);

  // A broken image: refused with the image path field selected.
  messages.shown.clear();
  count->setText("2");
  auto* path = control<QLineEdit>(dialog, ids::kImagePath);
  path->setText(QString::fromStdString(home_.file("missing.bin")));
  // A missing image keeps the dialog open with the whole path text selected.
  dialog.accept();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.focusWidget(), path);
  EXPECT_EQ(path->selectedText(), path->text());

  // A path the settings cannot hold is refused with its own message, even
  // where its 260-character prefix names a good image.
  const std::string longPath = home_.file(std::string(250, 'p') + ".bin");
  // A good image is placed at the first kMaxSettingText characters of the long path. The length
  // check must refuse the path anyway, not read its truncated prefix.
  std::filesystem::copy_file(image_, longPath.substr(0, kMaxSettingText));
  path->setText(QString::fromStdString(longPath));
  dialog.accept();
  EXPECT_EQ(messages.texts(),
            std::vector<std::string>{"The image file path is longer than 260 characters!\t"});
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.focusWidget(), path);

  path->setText(QString::fromStdString(image_));
  control<QCheckBox>(dialog, ids::kCom2)->setChecked(true);
  // The surrounding spaces must be trimmed when OK stores the results path.
  control<QLineEdit>(dialog, ids::kResultsPath)->setText(" /data/line4.jsonl ");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  ASSERT_NE(dialog.checkedImage(), nullptr);
  EXPECT_EQ(dialog.checkedImage()->platform, 2);
  EXPECT_EQ(dialog.options().comUsbNum, 2);
  EXPECT_EQ(dialog.options().com2, 1);
  EXPECT_EQ(dialog.options().image, image_);
  EXPECT_EQ(dialog.options().resultsFile, "/data/line4.jsonl");
}

TEST_F(OptionsDialog, PortDialogEditsAWorkingCopyThatOnlyOkCommits) {
  writeOptions("DownloadMode=1\nImage=" + image_ + "\n");
  CConfigDlg dialog(store_, op_, ftm_);
  // The same dialog is opened twice, cancelled first and then confirmed. The port dialog edits a
  // working copy either way, and options().customCom takes COM20 only after OK.
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm);
    dialog.prepareOpening();
    dialog.show();
    // A count of 12 while opening the port dialog makes it show all 8 lists. The count is set back
    // to 2 before OK so that OK can pass.
    control<QLineEdit>(dialog, ids::kPortCount)->setText("12");
    int lists = 0;
    // The callback drives the port dialog that the button click below opens.
    onNextModal<CCOMConfigDlg>([&lists](CCOMConfigDlg* ports) {
      lists = ports->shownLists();
      control<QComboBox>(*ports, ids::kFirstPortList)->setCurrentText("COM20");
      ports->accept();
    });
    control<QPushButton>(dialog, ids::kPortDialog)->click();
    EXPECT_EQ(lists, 8);
    EXPECT_EQ(dialog.workingPorts()[0], "COM20");
    control<QLineEdit>(dialog, ids::kPortCount)->setText("2");
    if (confirm) {
      dialog.accept();
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
    } else {
      dialog.reject();
    }
    EXPECT_EQ(dialog.options().customCom[0], confirm ? "COM20" : "COM3");
  }
}

TEST_F(OptionsDialog, ImageScanEnablesTheDownloadTypes) {
  const std::string modemOnly = home_.file("modem.bin");
  // A platform 2 image with a single entry of type 8 is used below to enable only the modem type.
  zor::test::ImageBuilder().platform(2).entry(8, 100).writeTo(modemOnly);
  writeOptions("DownloadType=0\nImage=" + image_ + "\n");
  CConfigDlg dialog(store_, op_, ftm_);
  dialog.prepareOpening();
  auto* ap = control<QRadioButton>(dialog, ids::kTypeAp);
  auto* modem = control<QRadioButton>(dialog, ids::kTypeModem);
  auto* both = control<QRadioButton>(dialog, ids::kTypeApModem);
  EXPECT_TRUE(ap->isEnabled() && modem->isEnabled() && both->isEnabled());
  EXPECT_TRUE(ap->isChecked());  // the stored type

  // A modem-only image must disable the two AP types and check modem. A path to no file must
  // disable and uncheck all three.
  control<QLineEdit>(dialog, ids::kImagePath)->setText(QString::fromStdString(modemOnly));
  EXPECT_FALSE(ap->isEnabled());
  EXPECT_FALSE(both->isEnabled());
  EXPECT_TRUE(modem->isEnabled() && modem->isChecked());

  control<QLineEdit>(dialog, ids::kImagePath)->setText("nowhere.bin");
  EXPECT_FALSE(ap->isEnabled() || modem->isEnabled() || both->isEnabled());
  EXPECT_FALSE(ap->isChecked() || modem->isChecked() || both->isChecked());
}

TEST_F(OptionsDialog, CancelledFtmDialogUnchecksSetFtmButKeepsItsChoices) {
  writeOptions("DownloadMode=1\n");
  CConfigDlg dialog(store_, op_, ftm_);
  dialog.prepareOpening();
  dialog.show();
  auto* setFtm = control<QCheckBox>(dialog, ids::kSetFtm);

  // Cancelling must uncheck Set FTM, yet the choice already sits in the store, as index 1 now 0
  // shows, while the flag words stay zero.
  onNextModal<CFTMConfigDlg>([](CFTMConfigDlg* ftm) {
    control<QComboBox>(*ftm, 1007)->setCurrentIndex(0);  // Final Test: To do
    ftm->reject();
  });
  setFtm->click();
  EXPECT_FALSE(setFtm->isChecked());
  FtmFlags stored;
  store_.loadFtmFlags(stored);
  EXPECT_EQ(stored.choice, (std::array<int, 6>{1, 0, 1, 1, 1, 1}));
  EXPECT_EQ(ftm_.flagWord, (std::array<uint32_t, 6>{0, 0, 0, 0, 0, 0}));

  // Reopening shows the earlier choice. After accept, only entries 1 and 5, the two set to To do,
  // must get a non-zero flag word.
  onNextModal<CFTMConfigDlg>([](CFTMConfigDlg* ftm) {
    EXPECT_EQ(control<QComboBox>(*ftm, 1007)->currentText(), "To do");
    control<QComboBox>(*ftm, 1011)->setCurrentText("To do");  // Write IMEI
    ftm->accept();
  });
  setFtm->click();
  EXPECT_TRUE(setFtm->isChecked());
  EXPECT_EQ(ftm_.flagWord, (std::array<uint32_t, 6>{0, 0xFFFF0000, 0, 0, 0, 0xFFFF0000}));
}

TEST_F(OptionsDialog, DestroyingSavesWhatWasLoadedEvenIfNeverOpened) {
  writeOptions("DownloadMode=2\nCOMUSBNum=3\nImage=/stations/a.bin\n");
  { CConfigDlg dialog(store_, op_, ftm_); }
  DownloadOptions saved;
  store_.loadOptions(saved);
  EXPECT_EQ(saved.downloadMode, 2);
  EXPECT_EQ(saved.comUsbNum, 3);
  EXPECT_EQ(saved.image, "/stations/a.bin");
}

// --- Version and platform dialogs ------------------------------------------

TEST(VersionDialog, TakesOnlyVersionsTheCodecCanEncode) {
  GuiOperator op;
  MessageRecorder messages(op);
  struct Case {
    const char* text;
    bool legal;
  };
  // The largest accepted version is 255.255.65535.4294967295, and 256 in the second part is
  // refused. Three parts, an empty part, a letter or empty text are refused too.
  const Case cases[] = {
      {"1.2.3.4", true},    {"255.255.65535.4294967295", true},
      {"1.256.3.4", false}, {"1.2.3", false},
      {"1..3.4", false},    {"1.2.3.x", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    messages.shown.clear();
    CVersionDlg dialog(op);
    dialog.show();
    control<QLineEdit>(dialog, ids::kVersionText)->setText(c.text);
    dialog.accept();
    // A refused version keeps the dialog open and shows exactly one Warning box. An accepted one
    // shows none and returns the text unchanged.
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.legal);
    EXPECT_EQ(dialog.isVisible(), !c.legal);
    if (!c.legal) {
      ASSERT_EQ(messages.shown.size(), 1u);
      EXPECT_EQ(messages.shown[0].text,
                "The version number is illegal!\r\nPlease reenter the hardware version!");
      EXPECT_EQ(messages.shown[0].caption, "Warning");
    } else {
      EXPECT_TRUE(messages.shown.empty());
      EXPECT_EQ(dialog.version(), c.text);
    }
  }
}

TEST(VersionDialog, LooksAsTheOperatorKnowsIt) {
  GuiOperator op;
  CReVersionDlg dialog(op);
  EXPECT_EQ(dialog.windowTitle(), "Version");
  EXPECT_NE(dialog.findChild<QLabel*>(), nullptr);
  bool prompt = false;
  for (auto* label : dialog.findChildren<QLabel*>()) {
    prompt = prompt || label->text() == "Please reenter version";
  }
  EXPECT_TRUE(prompt);
  // The version field holds at most 31 characters, and the hidden encrypt box reports false.
  EXPECT_EQ(control<QLineEdit>(dialog, ids::kVersionText)->maxLength(), 31);
  auto* encrypt = control<QCheckBox>(dialog, ids::kEncryptImage);
  EXPECT_TRUE(encrypt->isHidden());
  EXPECT_FALSE(dialog.encryptImage());
  auto* warning = control<QLabel>(dialog, ids::kVersionWarning);
  EXPECT_EQ(warning->text(), "Please enter the hardware version accurately.");
  EXPECT_EQ(warning->font().family(), "Terminal");
  EXPECT_EQ(warning->font().pixelSize(), 20);
  EXPECT_TRUE(warning->font().bold());
  EXPECT_EQ(warning->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

TEST(PlatformDialog, OffersTheFivePlatformsAndReturnsTheChoice) {
  // A starting platform is kept as given. Radio 1016 is expected to select platform 4, and a
  // negative start gives 0.
  CPlatformDlg dialog(3);
  EXPECT_EQ(dialog.windowTitle(), "ZOR");
  EXPECT_EQ(dialog.platform(), 3);
  const char* texts[] = {"GSM/EGPRS(NXP5209)", "CDMA 1X(QC6020)", "EVDO 1X(QC6085)",
                         "Dual GSM/GPRS(SC6600)", "Dual Module(QC6085+SC6600)"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(control<QRadioButton>(dialog, ids::kPlatformRadios[i])->text(), texts[i]);
  }
  control<QRadioButton>(dialog, 1016)->click();
  EXPECT_EQ(dialog.platform(), 4);
  EXPECT_EQ(CPlatformDlg(-1).platform(), 0);
}

TEST(ClosingDialog, OnlyItsOwnerEndsIt) {
  CClosingDlg wait;
  wait.show();
  // Escape, Return, reject and close must all leave the wait dialog open; only finish hides it.
  QTest::keyClick(&wait, Qt::Key_Escape);
  QTest::keyClick(&wait, Qt::Key_Return);
  wait.reject();
  wait.close();
  EXPECT_TRUE(wait.isVisible());
  wait.finish();
  EXPECT_FALSE(wait.isVisible());
}

}  // namespace
}  // namespace zor::gui
