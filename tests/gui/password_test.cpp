// The login in front of the options and the change of its password: exact
// comparison, the change rules, and a changed password that survives a
// restart in its scrambled form.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>

#include "ChangePasswordDlg.h"
#include "ConfigDlg.h"
#include "ControlIds.h"
#include "MainFrame.h"
#include "PasswordDlg.h"
#include "gui_test_support.h"

namespace zor::gui {
namespace {

using test::MessageRecorder;
using test::onNextModal;
using test::ProgramHome;

// Finds the dialog's line edit whose object name is the control name of `id`. The result is null
// when there is none.
QLineEdit* field(const QWidget& dialog, int id) {
  return dialog.findChild<QLineEdit*>(controlName(id));
}

TEST(Login, AcceptsExactlyTheCurrentPassword) {
  GuiOperator op;
  MessageRecorder messages(op);
  std::string password = "tamburelo";
  // The near misses differ by case, a trailing space, emptiness or one extra letter. Each is
  // refused with the message, keeps the dialog open and puts the focus back on the password field.
  for (const char* typed : {"Tamburelo", "tamburelo ", "", "tambureloo"}) {
    SCOPED_TRACE(typed);
    messages.shown.clear();
    CPasswordDlg dialog(op, password);
    dialog.show();
    field(dialog, ids::kPassword)->setText(typed);
    dialog.accept();
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Password is incorrect!\t"});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.focusWidget(), field(dialog, ids::kPassword));
  }
  CPasswordDlg dialog(op, password);
  // The field masks what is typed.
  EXPECT_EQ(field(dialog, ids::kPassword)->echoMode(), QLineEdit::Password);
  field(dialog, ids::kPassword)->setText("tamburelo");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The expected message shows which rule fires first. The order is old password, then empty new
// password, then confirmation mismatch, then storable length.
TEST(ChangePassword, EnforcesTheRulesInOrder) {
  // The settings file holds a scrambled password of at most 130 characters.
  static const std::string tooLong(131, 'p');
  // The pointer stays valid because `tooLong` is static.
  const char* kTooLong = tooLong.c_str();
  struct Case {
    const char *old, *fresh, *confirm;
    const char* message;  // nullptr: accepted
    int focused;
  };
  const Case cases[] = {
      {"wrong", "new", "new", "The old password is incorrect!\t", ids::kOldPassword},
      {"tamburelo", "", "", "New Password is required!\t", ids::kNewPassword},
      {"tamburelo", "new", "neW", "Confirm password must be the same with new password!\t",
       ids::kConfirmPassword},
      {"tamburelo", kTooLong, kTooLong,
       "New Password can't be stored, please use other characters or a shorter text!\t",
       ids::kNewPassword},
      {"tamburelo", "new", "new", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fresh);
    GuiOperator op;
    MessageRecorder messages(op);
    std::string password = "tamburelo";
    // `password` is passed by reference; the test expects it to change only when the change is
    // accepted.
    CCPasswordDlg dialog(op, password);
    dialog.show();
    field(dialog, ids::kOldPassword)->setText(c.old);
    field(dialog, ids::kNewPassword)->setText(c.fresh);
    field(dialog, ids::kConfirmPassword)->setText(c.confirm);
    dialog.accept();
    if (c.message == nullptr) {
      EXPECT_TRUE(messages.shown.empty());
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      EXPECT_EQ(password, c.fresh);
    } else {
      EXPECT_EQ(messages.texts(), std::vector<std::string>{c.message});
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_EQ(dialog.focusWidget(), field(dialog, c.focused));
      EXPECT_EQ(password, "tamburelo");
    }
  }
}

// Opens "&Config...", changes the password through "Change Password" and
// leaves the login with Cancel.
void changePasswordThroughLogin(CMainFrame& frame, const char* from, const char* to) {
  // The change handler is armed before the button is clicked, so it answers the dialog that click
  // opens. Rejecting the login afterwards keeps the options dialog from opening.
  onNextModal<CPasswordDlg>([from, to](CPasswordDlg* login) {
    onNextModal<CCPasswordDlg>([from, to](CCPasswordDlg* change) {
      field(*change, ids::kOldPassword)->setText(from);
      field(*change, ids::kNewPassword)->setText(to);
      field(*change, ids::kConfirmPassword)->setText(to);
      change->accept();
    });
    login->findChild<QPushButton*>(controlName(ids::kChangePassword))->click();
    login->reject();
  });
  frame.command("&Config...")->trigger();
}

// Opens "&Config..." and types `typed`; true when the login let it through
// (the options dialog that follows is cancelled).
bool loginAccepts(CMainFrame& frame, const char* typed) {
  bool accepted = false;
  onNextModal<CPasswordDlg>([typed, &accepted](CPasswordDlg* login) {
    field(*login, ids::kPassword)->setText(typed);
    login->accept();
    // A refused login leaves its dialog open with a non-Accepted result, so it is rejected here to
    // let `trigger` return.
    if (login->result() != QDialog::Accepted) {
      login->reject();
      return;
    }
    accepted = true;
    // The options dialog is armed only after a successful login.
    onNextModal<CConfigDlg>([](CConfigDlg* options) { options->reject(); });
  });
  frame.command("&Config...")->trigger();
  return accepted;
}

TEST(ChangePassword, StoredScrambledAndTheOnlyOneAfterARestart) {
  ProgramHome home;
  {
    CMainFrame frame(home.path());
    // Yes answers any question asked while the frame closes.
    MessageRecorder messages(frame.guiOperator(), MessageAnswer::kYes);
    frame.show();
    changePasswordThroughLogin(frame, "tamburelo", "s3cret");
    EXPECT_EQ(frame.operatorSettings().password, "s3cret");
    frame.close();
  }
  // The ini must hold the scrambled form under "Password=", not the plain text.
  EXPECT_NE(zor::test::readFile(home.ini()).find("Password=" + scramblePassword("s3cret")),
            std::string::npos);

  CMainFrame frame(home.path());
  // OK dismisses the "incorrect" message shown for the old password.
  MessageRecorder messages(frame.guiOperator(), MessageAnswer::kOk);
  frame.show();
  EXPECT_FALSE(loginAccepts(frame, "tamburelo"));
  EXPECT_TRUE(loginAccepts(frame, "s3cret"));
  // Switch to Yes before closing, as in the first frame.
  messages.answers = {MessageAnswer::kYes};
  frame.close();
}

}  // namespace
}  // namespace zor::gui
