/*
 * Carries each operator request from the calling thread to the GUI thread through gui_ and returns
 * what the dialog there produced. Requests and results live in shared_ptrs captured by the
 * closure. Each result is first set to the answer given when no dialog runs: the cautious message
 * answer, the preset platform, or no file. Test hooks, when set, answer instead of the screen.
 * Read-back windows are kept per owner pointer and are made, filled and closed on the GUI thread.
 */
#include "GuiOperator.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "FileFilter.h"
#include "PlatformDlg.h"
#include "QtText.h"
#include "ReadDlg.h"
#include "app/product.h"

namespace zor::gui {
namespace {

QMessageBox::StandardButtons qtButtons(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::kOkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::kRetryCancel:
      return QMessageBox::Retry | QMessageBox::Cancel;
    case MessageButtons::kYesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::kOk:
      break;
  }
  // kOk, and any value not listed above, gets a lone OK button.
  return QMessageBox::Ok;
}

QMessageBox::Icon qtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kWarning:
      return QMessageBox::Warning;
    case MessageIcon::kError:
      return QMessageBox::Critical;
    case MessageIcon::kQuestion:
      return QMessageBox::Question;
    case MessageIcon::kInformation:
      break;
  }
  return QMessageBox::Information;
}

MessageAnswer answerOf(int button) {
  switch (button) {
    case QMessageBox::Ok:
      return MessageAnswer::kOk;
    case QMessageBox::Retry:
      return MessageAnswer::kRetry;
    case QMessageBox::Yes:
      return MessageAnswer::kYes;
    case QMessageBox::No:
      return MessageAnswer::kNo;
    // Any other button, Cancel included, reads as Cancel.
    default:
      return MessageAnswer::kCancel;
  }
}

}  // namespace

GuiOperator::GuiOperator(QObject* parent) : QObject(parent), gui_(this) {}

GuiOperator::~GuiOperator() {
  // Destruction shuts down too, so a worker still calling gets the at-once answers.
  shutdown();
}

MessageAnswer GuiOperator::messageOnGuiThread(const ShownMessage& message) {
  if (messageHook_) return messageHook_(message);
  QMessageBox box(qtIcon(message.icon), qText(message.caption), qText(message.text),
                  qtButtons(message.buttons), dialogParent());
  const int chosen = box.exec();
  // Closed without a button (Escape, the window's close): the button Escape
  // stands for.
  if (box.clickedButton() == nullptr) return cautiousAnswer(message.buttons);
  return answerOf(chosen);
}

MessageAnswer GuiOperator::showMessage(std::string_view text, MessageButtons buttons,
                                       MessageIcon icon) {
  return showCaptionedMessage(text, kProductName, buttons, icon);
}

MessageAnswer GuiOperator::showCaptionedMessage(std::string_view text, std::string_view caption,
                                                MessageButtons buttons, MessageIcon icon) {
  auto message = std::make_shared<ShownMessage>(
      ShownMessage{std::string(text), std::string(caption), buttons, icon});
  // Preset, so the caller gets cautiousAnswer() when the closure does not run.
  auto answer = std::make_shared<MessageAnswer>(cautiousAnswer(buttons));
  gui_.run([this, message, answer] { *answer = messageOnGuiThread(*message); });
  return *answer;
}

int GuiOperator::choosePlatform(int preset) {
  auto choice = std::make_shared<int>(preset);
  gui_.run([this, choice] {
    if (platformHook_) {
      *choice = platformHook_(*choice);
      return;
    }
    CPlatformDlg dialog(*choice, dialogParent());
    // Whatever platform the dialog ends with is taken, whether or not it was accepted; the dialog
    // starts from the preset.
    dialog.exec();
    *choice = dialog.platform();
  });
  return *choice;
}

void GuiOperator::focusImagePath() {
  gui_.run([this] {
    // Does nothing while no options dialog has registered its path field.
    if (imagePathFocus_) imagePathFocus_();
  });
}

std::optional<std::string> GuiOperator::askSaveFile(const SaveFileRequest& request) {
  auto shared = std::make_shared<SaveFileRequest>(request);
  auto chosen = std::make_shared<std::optional<std::string>>();
  gui_.run([this, shared, chosen] {
    QFileDialog dialog(dialogParent());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(qtFileFilter(shared->filter));
    dialog.setDefaultSuffix(qText(shared->defaultExtension));
    if (!shared->initialDirectory.empty()) dialog.setDirectory(qText(shared->initialDirectory));
    // Overwrite confirmation is turned off unless the request asks for it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !shared->askBeforeOverwrite);
    // Only the first selected file is returned; Cancel leaves chosen empty.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      *chosen = stdText(dialog.selectedFiles().constFirst());
    }
  });
  return *chosen;
}

void GuiOperator::showProgressText(const void* owner) {
  gui_.run([this, owner] {
    // operator[] makes an entry for a new owner, and a window deleted since then (a null QPointer)
    // is made again.
    QPointer<CReadDlg>& window = readWindows_[owner];
    if (window.isNull()) window = new CReadDlg(dialogParent());
    window->show();
  });
}

void GuiOperator::updateProgressText(const void* owner, std::string_view text) {
  auto shared = std::make_shared<std::string>(text);
  gui_.run([this, owner, shared] {
    auto it = readWindows_.find(owner);
    // Text for an owner without a live window is dropped.
    if (it != readWindows_.end() && !it->second.isNull()) it->second->setText(qText(*shared));
  });
}

void GuiOperator::closeProgressText(const void* owner) {
  gui_.run([this, owner] {
    auto it = readWindows_.find(owner);
    if (it == readWindows_.end()) return;
    // The window is deleted later from the event loop while its entry goes at once, so a later
    // show for the same owner makes a new window.
    if (!it->second.isNull()) it->second->deleteLater();
    readWindows_.erase(it);
  });
}

CReadDlg* GuiOperator::progressWindow(const void* owner) const {
  auto it = readWindows_.find(owner);
  // Null both for an unknown owner and for an owner whose window is already gone.
  return it == readWindows_.end() ? nullptr : it->second.data();
}

void GuiOperator::shutdown() {
  // Shut down before the windows are cleared, so calls made from here on are answered at once
  // without touching the map.
  gui_.shutdown();
  for (auto& [owner, window] : readWindows_) {
    if (!window.isNull()) window->deleteLater();
  }
  readWindows_.clear();
}

}  // namespace zor::gui
