#pragma once
// CCPasswordDlg: replaces the current password. The old password must match,
// the new one must not be empty and must be storable in the settings file,
// and the confirmation must repeat it. The new password is saved at exit.
#include <QDialog>
#include <string>

class QLineEdit;

namespace zor::gui {

class GuiOperator;

inline constexpr const char* kOldPasswordIncorrectMessage = "The old password is incorrect!\t";
inline constexpr const char* kNewPasswordRequiredMessage = "New Password is required!\t";
inline constexpr const char* kNewPasswordUnstorableMessage =
    "New Password can't be stored, please use other characters or a shorter text!\t";
inline constexpr const char* kConfirmPasswordMessage =
    "Confirm password must be the same with new password!\t";

class CCPasswordDlg : public QDialog {
  Q_OBJECT

 public:
  CCPasswordDlg(GuiOperator& op, std::string& password, QWidget* parent = nullptr);

  void accept() override;

 private:
  void refuse(const char* message, QLineEdit* field);

  GuiOperator& operator_;
  std::string& password_;
  QLineEdit* old_;
  QLineEdit* new_;
  QLineEdit* confirm_;
};

}  // namespace zor::gui
