#pragma once
// An operator for tests: remembers every message box and answers it as a
// cautious operator without a screen would (Cancel), keeps the platform
// preset, answers the save dialog with `savePath` and records the read-back
// progress texts. Safe to call from worker threads.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "operator/operator_interface.h"

namespace zor::test {

class RecordingOperator : public OperatorInterface {
 public:
  MessageAnswer showMessage(std::string_view text, MessageButtons, MessageIcon) override {
    std::lock_guard lock(mutex_);
    messages.emplace_back(text);
    return MessageAnswer::kCancel;
  }
  int choosePlatform(int preset) override { return preset; }
  void focusImagePath() override {}
  std::optional<std::string> askSaveFile(const SaveFileRequest& request) override {
    std::lock_guard lock(mutex_);
    lastRequest = request;
    return savePath;
  }
  void showProgressText(const void*) override { progressShown = true; }
  void updateProgressText(const void*, std::string_view text) override {
    std::lock_guard lock(mutex_);
    progressText = text;
  }
  void closeProgressText(const void*) override { progressClosed = true; }

  std::mutex mutex_;
  std::vector<std::string> messages;
  std::optional<std::string> savePath;
  SaveFileRequest lastRequest;
  std::string progressText;
  bool progressShown = false;
  bool progressClosed = false;
};

}  // namespace zor::test
