#pragma once
// The operator as the GUI asks him: modal message boxes, the platform
// dialog, the save-file dialog and the read-back windows. Calls from worker
// threads are carried to the GUI thread and wait there for the answer;
// after shutdown() they are answered at once as an operator without a screen
// would (Cancel, No, or OK where that is the only button).
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "GuiThreadCall.h"
#include "operator/operator_interface.h"

namespace zor::gui {

class CReadDlg;

// One message box as shown.
struct ShownMessage {
  std::string text;
  std::string caption;
  MessageButtons buttons = MessageButtons::kOk;
  MessageIcon icon = MessageIcon::kInformation;
};

class GuiOperator final : public QObject, public OperatorInterface {
  Q_OBJECT

 public:
  explicit GuiOperator(QObject* parent = nullptr);
  ~GuiOperator() override;

  MessageAnswer showMessage(std::string_view text, MessageButtons buttons,
                            MessageIcon icon) override;
  // As showMessage() with a caption of its own instead of "ZOR".
  MessageAnswer showCaptionedMessage(std::string_view text, std::string_view caption,
                                     MessageButtons buttons, MessageIcon icon);
  int choosePlatform(int preset) override;
  void focusImagePath() override;
  std::optional<std::string> askSaveFile(const SaveFileRequest& request) override;
  void showProgressText(const void* owner) override;
  void updateProgressText(const void* owner, std::string_view text) override;
  void closeProgressText(const void* owner) override;

  // The window the operator's dialogs belong to (the main window). Dialogs
  // are never parented to whichever window happens to be active: that may
  // be a read-back window that closes, taking a dialog still open with it.
  void setDialogParent(QWidget* parent) { dialogParent_ = parent; }
  QWidget* dialogParent() const { return dialogParent_.data(); }

  // The options dialog tells where its image path field is.
  void setImagePathFocus(std::function<void()> focus) { imagePathFocus_ = std::move(focus); }

  // Answers message boxes and the platform dialog instead of the screen
  // (tests, unattended runs).
  using MessageHook = std::function<MessageAnswer(const ShownMessage&)>;
  void setMessageHook(MessageHook hook) { messageHook_ = std::move(hook); }
  using PlatformHook = std::function<int(int preset)>;
  void setPlatformHook(PlatformHook hook) { platformHook_ = std::move(hook); }

  // Read-back window of `owner`, or null (GUI thread).
  CReadDlg* progressWindow(const void* owner) const;

  // The windows are going away: answer every later question at once.
  void shutdown();

 private:
  MessageAnswer messageOnGuiThread(const ShownMessage& message);

  GuiThreadCall gui_;
  std::function<void()> imagePathFocus_;
  MessageHook messageHook_;
  PlatformHook platformHook_;
  std::map<const void*, QPointer<CReadDlg>> readWindows_;
  QPointer<QWidget> dialogParent_;
};

}  // namespace zor::gui
