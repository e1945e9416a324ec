#pragma once
// CFTMConfigDlg: the factory-test flags the modem side writes into a phone.
// Opening loads the choices from the settings file; closing writes them back
// however the dialog closes; only OK hands the new flag words to the job.
#include <QDialog>
#include <array>

#include "settings/settings_store.h"

class QComboBox;

namespace zor::gui {

class CFTMConfigDlg : public QDialog {
  Q_OBJECT

 public:
  // `flags` (the flags of the jobs to come) is replaced on OK only.
  CFTMConfigDlg(const SettingsStore& store, FtmFlags& flags, QWidget* parent = nullptr);

  void done(int result) override;

 private:
  const SettingsStore& store_;
  FtmFlags& flags_;
  std::array<QComboBox*, kFtmFlagCount> lists_{};
};

}  // namespace zor::gui
