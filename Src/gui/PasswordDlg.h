#pragma once
// CPasswordDlg: guards the options. OK passes only the current password,
// compared exactly; "Change Password" opens CCPasswordDlg on the same
// password.
#include <QDialog>
#include <string>

class QLineEdit;

namespace zor::gui {

class GuiOperator;

inline constexpr const char* kPasswordIncorrectMessage = "Password is incorrect!\t";

class CPasswordDlg : public QDialog {
  Q_OBJECT

 public:
  // `password` is the current password; a change made through this dialog
  // is written into it.
  CPasswordDlg(GuiOperator& op, std::string& password, QWidget* parent = nullptr);

  void accept() override;

 private:
  void changePassword();

  GuiOperator& operator_;
  std::string& password_;
  QLineEdit* field_;
};

}  // namespace zor::gui
