#pragma once
// CConfigDlg ("Config"): the download options. One object for the whole run;
// it loads the options once when it is made, opens again and again with the
// values in memory, and saves them when it is destroyed. OK runs the image
// check and closes only when the image passes; the checked image is kept
// for the jobs until a later check passes.
#include <QDialog>
#include <memory>

#include "COMConfigDlg.h"
#include "image/image_check.h"
#include "settings/settings_store.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zor::gui {

class GuiOperator;
class SpinButtons;

inline constexpr const char* kImageFileFilter = "Image Files (*.bin)|*.bin|All Files (*.*)|*.*||";

class CConfigDlg : public QDialog {
  Q_OBJECT

 public:
  // `ftm` is the factory-test flags of the jobs to come; the FTM dialog
  // opened from here edits it.
  CConfigDlg(const SettingsStore& store, GuiOperator& op, FtmFlags& ftm, QWidget* parent = nullptr);
  ~CConfigDlg() override;

  // Fills the fields from the options in memory, as every opening does.
  void prepareOpening();
  int exec() override;
  void accept() override;

  const DownloadOptions& options() const { return options_; }
  DownloadOptions& options() { return options_; }
  std::shared_ptr<const CheckedImage> checkedImage() const { return checked_; }
  // Replaces the kept image (automatic start checks outside the dialog).
  void setCheckedImage(std::shared_ptr<const CheckedImage> image) { checked_ = std::move(image); }

  // The mode whose visibility is applied (the checked mode radio).
  int shownMode() const;
  const PortNames& workingPorts() const { return workingPorts_; }

 private:
  void buildLayout();
  void applyModeVisibility(int mode);
  void scanImage();
  void browseImage();
  void openPortDialog();
  void setFtmToggled(bool checked);
  void portCountEdited(const QString& text);
  void selectImagePath();
  DownloadOptions fieldValues() const;

  const SettingsStore& store_;
  GuiOperator& operator_;
  FtmFlags& ftm_;
  DownloadOptions options_;
  std::shared_ptr<const CheckedImage> checked_;
  PortNames workingPorts_;

  QButtonGroup* modes_;
  QButtonGroup* types_;
  QCheckBox* com1_;
  QCheckBox* com2_;
  QLineEdit* portCount_;
  SpinButtons* spin_;
  QPushButton* portDialog_;
  QGroupBox* portGroup_;
  QLabel* portLabel_;
  QCheckBox* scanFlash_;
  QCheckBox* flashGps_;
  QCheckBox* verifyVer_;
  QCheckBox* writeVer_;
  QCheckBox* setFtm_;
  QCheckBox* retainNv_;
  QCheckBox* autoRun_;
  QCheckBox* autoPolling_;
  QLineEdit* imagePath_;
  QLineEdit* resultsPath_;
  QPushButton* browse_;
};

}  // namespace zor::gui
