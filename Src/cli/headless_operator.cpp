#include "headless_operator.h"

namespace zor::cli {

std::string_view withoutTrailingTab(std::string_view text) {
  if (!text.empty() && text.back() == '\t') text.remove_suffix(1);
  return text;
}

MessageAnswer HeadlessOperator::showMessage(std::string_view text, MessageButtons buttons,
                                            MessageIcon) {
  {
    std::lock_guard lock(mutex_);
    out_ << prefix_ << withoutTrailingTab(text) << '\n';
  }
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

std::optional<std::string> HeadlessOperator::askSaveFile(const SaveFileRequest& request) {
  if (!readBackFolder_) return std::nullopt;
  return *readBackFolder_ + "/" + request.portName + "." + request.defaultExtension;
}

int HeadlessOperator::choosePlatform(int) {
  return platform_;
}

}  // namespace zor::cli
