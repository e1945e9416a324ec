/*
 * Each method speaks to the operator only when one was given: without one, askFile returns
 * nothing, so readBack fails before any file is opened, and the progress and message calls do
 * nothing.
 */
#include "comm/read_back_questions.h"

#include "comm/worker_texts.h"
#include "log/run_log.h"

namespace zor {

std::optional<std::string> ReadBackQuestions::askFile(const std::string& portName) {
  if (op_ == nullptr) return std::nullopt;
  SaveFileRequest request;
  request.defaultExtension = "nb0";
  request.filter = "Image Files (*.nb0)|*.nb0|All Files (*.*)|*.*||";
  request.initialDirectory = ".";
  request.askBeforeOverwrite = true;
  request.hideReadOnlyBox = true;
  request.directoryMustExist = true;
  request.portName = portName;
  return op_->askSaveFile(request);
}

void ReadBackQuestions::openProgress() {
  if (op_ != nullptr) op_->showProgressText(owner_);
}

void ReadBackQuestions::showKilobytesRead(int kilobytes) {
  if (op_ != nullptr) {
    // The number is shown as given; readBack passes its count of 1024-byte blocks.
    op_->updateProgressText(owner_, "Now is reading(" + std::to_string(kilobytes) + "KB)......");
  }
}

void ReadBackQuestions::closeProgress() {
  if (op_ != nullptr) op_->closeProgressText(owner_);
}

void ReadBackQuestions::fileError(const std::string& path, int error) {
  // The same text goes to the run log and, when there is an operator, to an error box.
  const std::string text = fileErrorText(path, error);
  ZOR_LOG(kUnitVCommDownload, kLogError, "%s", text.c_str());
  if (op_ != nullptr) op_->showMessage(text, MessageButtons::kOk, MessageIcon::kError);
}

}  // namespace zor
