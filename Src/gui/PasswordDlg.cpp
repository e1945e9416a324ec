/*
 * Asks for the password and lets the dialog close as Accepted only when the typed text equals the
 * referenced password string; a wrong entry shows a warning through the operator and keeps the
 * dialog open. The change button runs a nested CCPasswordDlg modally on the same string reference,
 * so the next OK here is checked against any new value.
 */
#include "PasswordDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ChangePasswordDlg.h"
#include "ControlIds.h"
#include "GuiOperator.h"
#include "QtText.h"

namespace zor::gui {

CPasswordDlg::CPasswordDlg(GuiOperator& op, std::string& password, QWidget* parent)
    : QDialog(parent),
      operator_(op),
      password_(password),
      field_(withId(new QLineEdit(this), ids::kPassword)) {
  setWindowTitle(QStringLiteral("Password"));
  field_->setEchoMode(QLineEdit::Password);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Password"), field_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* change =
      withId(buttons->addButton(QStringLiteral("Change Password"), QDialogButtonBox::ActionRole),
             ids::kChangePassword);
  // Not auto-default, so pressing Enter does not open the change dialog in place of OK.
  change->setAutoDefault(false);
  connect(change, &QPushButton::clicked, this, &CPasswordDlg::changePassword);
  connect(buttons, &QDialogButtonBox::accepted, this, &CPasswordDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

void CPasswordDlg::accept() {
  // The comparison is exact and case-sensitive, with no trimming: " secret" does not match
  // "secret", and an empty field matches only an empty stored password.
  if (stdText(field_->text()) == password_) {
    QDialog::accept();
    return;
  }
  operator_.showMessage(kPasswordIncorrectMessage, MessageButtons::kOk, MessageIcon::kWarning);
  // The wrong text is selected, so the operator's next keystroke replaces it.
  field_->selectAll();
  field_->setFocus();
}

void CPasswordDlg::changePassword() {
  CCPasswordDlg dialog(operator_, password_, this);
  dialog.exec();
}

}  // namespace zor::gui
