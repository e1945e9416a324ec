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
  return cautiousAnswer(buttons);
}

std::optional<std::string> HeadlessOperator::askSaveFile(const SaveFileRequest& request) {
  if (!readBackFolder_) return std::nullopt;
  return *readBackFolder_ + "/" + request.portName + "." + request.defaultExtension;
}

int HeadlessOperator::choosePlatform(int) {
  return platform_;
}

}  // namespace zor::cli
