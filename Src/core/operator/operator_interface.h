#pragma once
// What the core asks of the operator. The GUI answers with dialogs; zorcli
// answers without a screen, the way its command line says. Calls come from
// the user-interface thread of the front end (the thread that runs the
// operation asking); each call blocks until the operator has answered.
#include <string_view>

namespace zor {

enum class MessageButtons { kOk, kOkCancel, kRetryCancel, kYesNo };
enum class MessageIcon { kInformation, kWarning, kError, kQuestion };
enum class MessageAnswer { kOk, kCancel, kRetry, kYes, kNo };

class OperatorInterface {
 public:
  virtual ~OperatorInterface() = default;

  // A modal message box; `text` exactly as it is to be shown (a trailing
  // tab included). Returns the button the operator chose, one of `buttons`.
  virtual MessageAnswer showMessage(std::string_view text, MessageButtons buttons,
                                    MessageIcon icon) = 0;

  // The platform dialog: the operator picks one of the platforms 0-4.
  // `preset` is the one selected when the dialog opens. Returns the choice.
  virtual int choosePlatform(int preset) = 0;

  // Selects the whole image path field of the options dialog and puts the
  // focus on it, so the operator can correct the path.
  virtual void focusImagePath() = 0;
};

}  // namespace zor
