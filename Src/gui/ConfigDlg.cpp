/*
 * Shows the download options for editing and keeps them in options_ between openings: they are
 * loaded from the settings store when the dialog is built and saved when it is destroyed. Each
 * exec() first calls prepareOpening(), which copies options_ into the widgets. OK goes through
 * fieldValues(), which reads the widgets back into a copy, and then through checkImage(); only a
 * passing check stores that copy and the checked image. The mode radios choose which port and Misc
 * controls show through kModeLooks, the image path decides which download types can be chosen, and
 * the port list and FTM flags are edited in dialogs of their own opened from here.
 */
#include "ConfigDlg.h"

#include <cstdio>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ControlIds.h"
#include "FTMConfigDlg.h"
#include "FileFilter.h"
#include "GuiOperator.h"
#include "QtText.h"
#include "SpinButtons.h"
#include "image/download_type_scan.h"
#include "log/run_log.h"

namespace zor::gui {
namespace {

// How the port group and the Misc box look for one download mode; each bool is the visibility of
// the control it names.
struct ModeLook {
  const char* group;
  const char* label;
  bool comPorts;  // COM1, COM2 and the port dialog button
  bool setFtm;
  bool writeVer;
  bool verifyVer;
};

// By download mode 0 "USB", 1 "COM+USB", 2 "USB+USB".
constexpr ModeLook kModeLooks[] = {
    {"Virtual COM", "Virtual COM Number", false, false, false, true},
    {"COM", "Extended COM Number", true, true, true, false},
    {"Virtual COM", "Virtual COM Number", false, true, true, false},
};

QCheckBox* checkBox(QWidget* parent, const char* text, int id) {
  return withId(new QCheckBox(QString::fromLatin1(text), parent), id);
}

QRadioButton* radio(QWidget* parent, const char* text, int id) {
  return withId(new QRadioButton(QString::fromLatin1(text), parent), id);
}

// Stored options are ints, and any nonzero value checks the box.
void setChecked(QCheckBox* box, int value) {
  box->setChecked(value != 0);
}

}  // namespace

CConfigDlg::CConfigDlg(const SettingsStore& store, GuiOperator& op, FtmFlags& ftm, QWidget* parent)
    : QDialog(parent),
      store_(store),
      operator_(op),
      ftm_(ftm),
      modes_(new QButtonGroup(this)),
      types_(new QButtonGroup(this)) {
  setWindowTitle(QStringLiteral("Config"));
  // Loaded once per run; saved when the dialog goes. Loading here rather
  // than at the first opening means a run that never opens the dialog saves
  // the options it found instead of the built-in defaults.
  store_.loadOptions(options_);
  // Stored values the program does not know are said once, with the value
  // used instead.
  for (const std::string& note : store_.settleUnknownOptions(options_)) {
    std::fprintf(stderr, "ZOR: %s\n", note.c_str());
    ZOR_LOG(kUnitZORView, kLogError, "%s", note.c_str());
  }
  // The port list the dialogs work on; it reaches options_ only through fieldValues() on a passing
  // OK.
  workingPorts_ = options_.customCom;
  buildLayout();
  // Lets GuiOperator::focusImagePath() put the cursor in this dialog's path field; the destructor
  // clears it again.
  operator_.setImagePathFocus([this] { selectImagePath(); });
}

CConfigDlg::~CConfigDlg() {
  // Cleared first, so the operator holds no function that reaches this dialog once it is gone.
  operator_.setImagePathFocus({});
  // options_ changes only on a passing OK or through options(), so this saves those values and not
  // unconfirmed field contents.
  store_.saveOptions(options_);
}

void CConfigDlg::buildLayout() {
  auto* modeGroup = new QGroupBox(QStringLiteral("DownloadMode"), this);
  auto* modeLayout = new QHBoxLayout(modeGroup);
  // The button-group ids are the mode values themselves (kModeUsb and so on), so checkedId() reads
  // back a storable mode; the control numbers only name the widgets.
  modes_->addButton(radio(modeGroup, "USB", ids::kModeUsb), kModeUsb);
  modes_->addButton(radio(modeGroup, "COM+USB", ids::kModeComUsb), kModeComUsb);
  modes_->addButton(radio(modeGroup, "USB+USB", ids::kModeUsbUsb), kModeUsbUsb);
  for (auto* button : modes_->buttons()) modeLayout->addWidget(button);
  // idClicked fires only on a click, not on setChecked(), so prepareOpening() calls
  // applyModeVisibility itself after checking a radio.
  connect(modes_, &QButtonGroup::idClicked, this, &CConfigDlg::applyModeVisibility);

  portGroup_ = withId(new QGroupBox(this), ids::kPortGroup);
  com1_ = checkBox(portGroup_, "COM1", ids::kCom1);
  com2_ = checkBox(portGroup_, "COM2", ids::kCom2);
  portLabel_ = withId(new QLabel(portGroup_), ids::kPortLabel);
  portCount_ = withId(new QLineEdit(portGroup_), ids::kPortCount);
  portCount_->setMaximumWidth(48);
  spin_ = withId(new SpinButtons(portGroup_), ids::kPortSpin);
  portDialog_ = withId(new QPushButton(QStringLiteral("..."), portGroup_), ids::kPortDialog);
  portDialog_->setMaximumWidth(32);
  portDialog_->setAutoDefault(false);
  auto* portLayout = new QGridLayout(portGroup_);
  portLayout->addWidget(com1_, 0, 0);
  portLayout->addWidget(com2_, 0, 1);
  portLayout->addWidget(portLabel_, 1, 0);
  auto* countRow = new QHBoxLayout;
  countRow->setSpacing(0);
  countRow->addWidget(portCount_);
  countRow->addWidget(spin_);
  countRow->addSpacing(6);
  countRow->addWidget(portDialog_);
  countRow->addStretch();
  portLayout->addLayout(countRow, 1, 1);
  // A spin step writes its position into the count field; setText does not emit textEdited, so
  // this does not feed back into portCountEdited().
  connect(spin_, &SpinButtons::stepped, this,
          [this](int position) { portCount_->setText(QString::asprintf("%u", position)); });
  connect(portCount_, &QLineEdit::textEdited, this, &CConfigDlg::portCountEdited);
  connect(portDialog_, &QPushButton::clicked, this, &CConfigDlg::openPortDialog);

  auto* typeGroup = new QGroupBox(QStringLiteral("DownloadType"), this);
  auto* typeLayout = new QHBoxLayout(typeGroup);
  types_->addButton(radio(typeGroup, "AP", ids::kTypeAp), kTypeAp);
  types_->addButton(radio(typeGroup, "Modem", ids::kTypeModem), kTypeModem);
  types_->addButton(radio(typeGroup, "AP+Modem", ids::kTypeApModem), kTypeApModem);
  for (auto* button : types_->buttons()) typeLayout->addWidget(button);

  auto* misc = new QGroupBox(QStringLiteral("Misc"), this);
  scanFlash_ = checkBox(misc, "ScanFlash", ids::kScanFlash);
  flashGps_ = checkBox(misc, "FlashGPS", ids::kFlashGps);
  verifyVer_ = checkBox(misc, "VerifyVer", ids::kVerifyVer);
  writeVer_ = checkBox(misc, "WriteVer", ids::kWriteVer);
  setFtm_ = checkBox(misc, "SetFTM", ids::kSetFtm);
  auto* miscLayout = new QHBoxLayout(misc);
  for (auto* box : {scanFlash_, flashGps_, verifyVer_, writeVer_, setFtm_}) {
    miscLayout->addWidget(box);
  }
  miscLayout->addStretch();
  // clicked, unlike toggled, is not emitted by setChecked(), so filling the box in
  // prepareOpening() does not open the FTM dialog.
  connect(setFtm_, &QCheckBox::clicked, this, &CConfigDlg::setFtmToggled);

  // Kept in the settings and taken on OK, never shown.
  retainNv_ = checkBox(this, "RetainNV", ids::kRetainNv);
  autoRun_ = checkBox(this, "AutoRun", ids::kAutoRun);
  autoPolling_ = checkBox(this, "AutoPolling", ids::kAutoPolling);
  for (auto* box : {retainNv_, autoRun_, autoPolling_}) box->hide();

  imagePath_ = withId(new QLineEdit(this), ids::kImagePath);
  imagePath_->setMinimumWidth(320);
  browse_ = withId(new QPushButton(QStringLiteral("..."), this), ids::kImageBrowse);
  browse_->setMaximumWidth(32);
  browse_->setAutoDefault(false);
  // Every change of the path, whether typed, browsed or set when opening, rescans which download
  // types the image offers.
  connect(imagePath_, &QLineEdit::textChanged, this, &CConfigDlg::scanImage);
  connect(browse_, &QPushButton::clicked, this, &CConfigDlg::browseImage);
  auto* imageRow = new QHBoxLayout;
  imageRow->addWidget(new QLabel(QStringLiteral("Image File:"), this));
  imageRow->addWidget(imagePath_, 1);
  imageRow->addWidget(browse_);

  // Where every ended job leaves its record; empty: results.jsonl beside
  // the program.
  resultsPath_ = withId(new QLineEdit(this), ids::kResultsPath);
  resultsPath_->setPlaceholderText(QStringLiteral("results.jsonl in the program directory"));
  auto* resultsRow = new QHBoxLayout;
  resultsRow->addWidget(new QLabel(QStringLiteral("Results File:"), this));
  resultsRow->addWidget(resultsPath_, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CConfigDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(modeGroup);
  layout->addWidget(portGroup_);
  layout->addWidget(typeGroup);
  layout->addWidget(misc);
  layout->addLayout(imageRow);
  layout->addLayout(resultsRow);
  layout->addWidget(buttons);
}

void CConfigDlg::prepareOpening() {
  const DownloadOptions& o = options_;
  // A stored mode the dialog does not know shows as "USB" and is saved so.
  QAbstractButton* mode = modes_->button(o.downloadMode);
  (mode != nullptr ? mode : modes_->button(kModeUsb))->setChecked(true);
  setChecked(com1_, o.com1);
  setChecked(com2_, o.com2);
  setChecked(scanFlash_, o.scanFlash);
  setChecked(flashGps_, o.flashGps);
  setChecked(verifyVer_, o.verifyVer);
  setChecked(writeVer_, o.writeVer);
  setChecked(setFtm_, o.setFTM);
  setChecked(retainNv_, o.retainNV);
  setChecked(autoRun_, o.autoRun);
  setChecked(autoPolling_, o.autoPolling);
  // The range is set on each opening before the position, so the stored count is placed against 0
  // to kCustomPortCount ports.
  spin_->setRange(0, kCustomPortCount);
  spin_->setPosition(o.comUsbNum);
  portCount_->setText(QString::number(o.comUsbNum));
  // Uses the radio actually checked, so a mode that fell back to USB also gets the USB look.
  applyModeVisibility(modes_->checkedId());
  // Setting the text runs the download-type scan.
  imagePath_->setText(qText(o.image));
  resultsPath_->setText(qText(o.resultsFile));
  // Called directly as well, so the types are rescanned on every opening even when the path equals
  // the text already in the field.
  scanImage();
  selectImagePath();
  // Port edits from an opening that ended with Cancel are dropped here.
  workingPorts_ = o.customCom;
}

int CConfigDlg::exec() {
  prepareOpening();
  return QDialog::exec();
}

int CConfigDlg::shownMode() const {
  return modes_->checkedId();
}

void CConfigDlg::applyModeVisibility(int mode) {
  // Any mode other than COM+USB and USB+USB, including -1 when no radio is checked, takes the USB
  // look of entry 0.
  const ModeLook& look = kModeLooks[mode == kModeComUsb ? 1 : mode == kModeUsbUsb ? 2 : 0];
  portGroup_->setTitle(QString::fromLatin1(look.group));
  portLabel_->setText(QString::fromLatin1(look.label));
  com1_->setVisible(look.comPorts);
  com2_->setVisible(look.comPorts);
  portDialog_->setVisible(look.comPorts);
  setFtm_->setVisible(look.setFtm);
  writeVer_->setVisible(look.writeVer);
  verifyVer_->setVisible(look.verifyVer);
}

void CConfigDlg::scanImage() {
  // The stored type is passed along so the scan can say which type, if any, stays selected.
  const DownloadTypeChoices choices =
      scanDownloadTypes(stdText(imagePath_->text()), options_.downloadType);
  types_->button(kTypeAp)->setEnabled(choices.ap);
  types_->button(kTypeModem)->setEnabled(choices.modem);
  types_->button(kTypeApModem)->setEnabled(choices.apModem);
  // choices.selected is optional; having no value, or holding an id without a radio, clears the
  // selection below.
  QAbstractButton* selected = choices.selected ? types_->button(*choices.selected) : nullptr;
  if (selected != nullptr) {
    selected->setChecked(true);
  } else if (QAbstractButton* checked = types_->checkedButton()) {
    // Nothing to choose: no radio stays selected.
    types_->setExclusive(false);
    checked->setChecked(false);
    types_->setExclusive(true);
  }
}

void CConfigDlg::selectImagePath() {
  imagePath_->selectAll();
  imagePath_->setFocus();
}

void CConfigDlg::browseImage() {
  // The file dialog opens in the folder of the path already in the field.
  const QString start = QFileInfo(imagePath_->text()).absolutePath();
  const QString chosen =
      QFileDialog::getOpenFileName(this, QString(), start, qtFileFilter(kImageFileFilter));
  // An empty result means the file dialog was cancelled, and the field is left as it was.
  if (chosen.isEmpty()) return;
  imagePath_->setText(chosen);
  imagePath_->selectAll();
  imagePath_->setCursorPosition(static_cast<int>(chosen.size()));
  imagePath_->selectAll();
}

void CConfigDlg::openPortDialog() {
  bool ok = false;
  const int count = portCount_->text().trimmed().toInt(&ok);
  // A count that is not a number opens the port dialog with 0 ports.
  CCOMConfigDlg dialog(operator_, workingPorts_, ok ? count : 0, this);
  dialog.exec();
}

void CConfigDlg::setFtmToggled(bool checked) {
  if (!checked) return;
  CFTMConfigDlg dialog(store_, ftm_, this);
  // Cancelling the FTM dialog takes the check back off, so SetFTM stays checked only after flags
  // were accepted.
  if (dialog.exec() != QDialog::Accepted) setFtm_->setChecked(false);
}

void CConfigDlg::portCountEdited(const QString& text) {
  bool ok = false;
  const int typed = text.trimmed().toInt(&ok);
  // Text that is no number leaves the spin where it is; fieldValues() still reads the text itself.
  if (ok) spin_->setPosition(typed);
}

DownloadOptions CConfigDlg::fieldValues() const {
  // Starting from options_ lets fields the dialog does not show keep their stored values, as do
  // the mode and type when no radio is checked.
  DownloadOptions values = options_;
  const int mode = modes_->checkedId();
  if (mode >= 0) values.downloadMode = mode;
  values.com1 = com1_->isChecked() ? 1 : 0;
  values.com2 = com2_->isChecked() ? 1 : 0;
  bool ok = false;
  const int count = portCount_->text().trimmed().toInt(&ok);
  // Text that is no number is out of range like any other bad count.
  values.comUsbNum = ok ? count : -1;
  const int type = types_->checkedId();
  if (type >= 0) values.downloadType = type;
  values.scanFlash = scanFlash_->isChecked() ? 1 : 0;
  values.flashGps = flashGps_->isChecked() ? 1 : 0;
  values.verifyVer = verifyVer_->isChecked() ? 1 : 0;
  values.writeVer = writeVer_->isChecked() ? 1 : 0;
  values.setFTM = setFtm_->isChecked() ? 1 : 0;
  values.retainNV = retainNv_->isChecked() ? 1 : 0;
  values.autoRun = autoRun_->isChecked() ? 1 : 0;
  values.autoPolling = autoPolling_->isChecked() ? 1 : 0;
  values.image = stdText(imagePath_->text());
  // Trimmed, so a path of spaces alone counts as empty.
  values.resultsFile = stdText(resultsPath_->text().trimmed());
  // The port list as left by any port dialog opened during this opening.
  values.customCom = workingPorts_;
  return values;
}

void CConfigDlg::accept() {
  const DownloadOptions values = fieldValues();
  // The check is given the candidate values, not options_, so a refused OK changes nothing that is
  // kept.
  ImageCheckOutcome outcome = checkImage(values, operator_);
  if (!outcome.passed()) {
    if (!outcome.message.empty()) {
      operator_.showMessage(outcome.message, MessageButtons::kOk, MessageIcon::kWarning);
    }
    // A refused port count puts the cursor in the count field; any other refusal goes back to the
    // image path.
    if (outcome.field == ImageRefusalField::kPortCount) {
      portCount_->selectAll();
      portCount_->setFocus();
    } else {
      selectImagePath();
    }
    return;
  }
  // A passing outcome is taken to hold the image; it is moved into a shared const object that jobs
  // can keep while a later check replaces checked_.
  checked_ = std::make_shared<const CheckedImage>(std::move(*outcome.image));
  options_ = values;
  QDialog::accept();
}

}  // namespace zor::gui
