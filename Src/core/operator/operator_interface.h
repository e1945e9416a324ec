#pragma once
// What the core asks of the operator. The GUI answers with dialogs; zorcli
// answers without a screen, the way its command line says. Each call blocks
// until the operator has answered.
//
// Threads: most calls come from the user-interface thread of the front end
// (the thread that runs the operation asking). The save-file question and
// the progress text of the flash read-back, and the file-error message of a
// modem worker, come from that worker's own thread: an implementation that
// draws on a screen must marshal those calls to its user-interface thread
// (and block the caller until the answer is there).
#include <optional>
#include <string>
#include <string_view>

namespace zor {

enum class MessageButtons { kOk, kOkCancel, kRetryCancel, kYesNo };
enum class MessageIcon { kInformation, kWarning, kError, kQuestion };
enum class MessageAnswer { kOk, kCancel, kRetry, kYes, kNo };

// What a save-file dialog is asked to show and enforce.
struct SaveFileRequest {
  std::string defaultExtension;  // without the point, e.g. "nb0"
  // Filter text "Description|pattern|...||" as the dialog shows it.
  std::string filter;
  std::string initialDirectory;
  bool askBeforeOverwrite = true;
  bool hideReadOnlyBox = true;
  bool directoryMustExist = true;
  // Who asks: the port the phone is on (e.g. "COM12"), so an operator
  // without a screen can name the file after it.
  std::string portName;
};

// The answer of an operator who cannot or does not look: OK where that is
// the only button, otherwise No or Cancel. Used without a screen and when a
// box is closed without a button.
constexpr MessageAnswer cautiousAnswer(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::kOk:
      return MessageAnswer::kOk;
    case MessageButtons::kYesNo:
      return MessageAnswer::kNo;
    case MessageButtons::kOkCancel:
    case MessageButtons::kRetryCancel:
      break;
  }
  return MessageAnswer::kCancel;
}

class OperatorInterface {
 public:
  virtual ~OperatorInterface() = default;

  // A modal message box; `text` exactly as it is to be shown (a trailing
  // tab included). Returns the button the operator chose, one of `buttons`.
  virtual MessageAnswer showMessage(std::string_view text, MessageButtons buttons,
                                    MessageIcon icon) = 0;

  // The system's reason for the message shown next on this thread, e.g.
  // "Device or resource busy". A message box shows only its text; a front
  // end without a screen prints the reason after it.
  virtual void noteReason(std::string_view reason) { (void)reason; }

  // The platform dialog: the operator picks one of the platforms 0-4.
  // `preset` is the one selected when the dialog opens. Returns the choice.
  virtual int choosePlatform(int preset) = 0;

  // Selects the whole image path field of the options dialog and puts the
  // focus on it, so the operator can correct the path.
  virtual void focusImagePath() = 0;

  // The save-file dialog of the flash read-back. The path chosen, or nothing
  // when the operator cancelled. The default answers as an operator without
  // a screen would: Cancel.
  virtual std::optional<std::string> askSaveFile(const SaveFileRequest& request) {
    (void)request;
    return std::nullopt;
  }

  // The small progress window of a read-back: shown, its one text line
  // replaced, and closed. `owner` tells apart the windows of several workers
  // reading at once. The defaults show nothing.
  virtual void showProgressText(const void* owner) { (void)owner; }
  virtual void updateProgressText(const void* owner, std::string_view text) {
    (void)owner;
    (void)text;
  }
  virtual void closeProgressText(const void* owner) { (void)owner; }
};

}  // namespace zor
