#pragma once
// CPlatformDlg: the operator picks the phone platform (0-4) of an image
// whose header names none, or of the merge board. OK is its only button;
// the choice stands however the dialog is closed.
#include <QDialog>

class QButtonGroup;

namespace zor::gui {

class CPlatformDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CPlatformDlg(int platform, QWidget* parent = nullptr);
  int platform() const;

 private:
  QButtonGroup* radios_;
};

}  // namespace zor::gui
