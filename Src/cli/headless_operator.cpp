/*
 * Turns the operator's dialogs into text. showMessage writes one prefixed line under a lock and
 * adds any reason noted earlier on the same thread. The save dialog yields a path in the read-back
 * folder, and the platform dialog always gets the fixed platform.
 */
#include "headless_operator.h"

namespace zor::cli {

std::string_view withoutTrailingTab(std::string_view text) {
  if (!text.empty() && text.back() == '\t') text.remove_suffix(1);
  return text;
}

namespace {
// Per thread: a reason noted by a worker belongs to that worker's message.
thread_local std::string pendingReason;
}  // namespace

void HeadlessOperator::noteReason(std::string_view reason) {
  pendingReason = reason;
}

MessageAnswer HeadlessOperator::showMessage(std::string_view text, MessageButtons buttons,
                                            MessageIcon) {
  {
    std::lock_guard lock(mutex_);
    out_ << prefix_ << withoutTrailingTab(text);
    if (!pendingReason.empty()) out_ << " (" << pendingReason << ')';
    out_ << '\n';
  }
  // Cleared outside the lock, because the reason belongs to this thread alone.
  pendingReason.clear();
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
