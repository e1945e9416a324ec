/*
 * Builds a modal form of three masked fields and, on OK, checks them in turn before writing the
 * new password into the caller's string. Each failed check shows a warning through GuiOperator and
 * puts the cursor back in the field at fault, leaving the dialog open. Only a fully passed check
 * reaches QDialog::accept().
 */
#include "ChangePasswordDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ControlIds.h"
#include "GuiOperator.h"
#include "QtText.h"
#include "settings/settings_store.h"

namespace zor::gui {
namespace {

// Masks the typed text and names the field after its control number, so it can be found by that
// number.
QLineEdit* passwordField(QWidget* parent, int id) {
  auto* field = withId(new QLineEdit(parent), id);
  field->setEchoMode(QLineEdit::Password);
  return field;
}

}  // namespace

CCPasswordDlg::CCPasswordDlg(GuiOperator& op, std::string& password, QWidget* parent)
    : QDialog(parent),
      operator_(op),
      password_(password),
      old_(passwordField(this, ids::kOldPassword)),
      new_(passwordField(this, ids::kNewPassword)),
      confirm_(passwordField(this, ids::kConfirmPassword)) {
  setWindowTitle(QStringLiteral("Change Password"));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Old Password"), old_);
  form->addRow(QStringLiteral("New Password"), new_);
  form->addRow(QStringLiteral("Confirm Password"), confirm_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CCPasswordDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

void CCPasswordDlg::refuse(const char* message, QLineEdit* field) {
  operator_.showMessage(message, MessageButtons::kOk, MessageIcon::kWarning);
  field->selectAll();
  field->setFocus();
}

void CCPasswordDlg::accept() {
  const std::string newPassword = stdText(new_->text());
  // The checks run in the order old, new, storable, confirm, and the first failure wins: a wrong
  // old password is reported even when the other fields are also bad.
  if (stdText(old_->text()) != password_) return refuse(kOldPasswordIncorrectMessage, old_);
  if (newPassword.empty()) return refuse(kNewPasswordRequiredMessage, new_);
  // A password the settings file cannot hold would be lost at exit and the
  // old one would come back at the next start.
  if (!passwordCanBeStored(newPassword)) return refuse(kNewPasswordUnstorableMessage, new_);
  if (stdText(confirm_->text()) != newPassword) return refuse(kConfirmPasswordMessage, confirm_);
  // password_ refers to the caller's string, so this is the only line where the change reaches it.
  password_ = newPassword;
  QDialog::accept();
}

}  // namespace zor::gui
