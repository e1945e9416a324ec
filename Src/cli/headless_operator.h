#pragma once
// The operator as zorcli plays it: message boxes become lines of text on a
// stream, answered as a cautious operator would without a screen (OK where
// that is the only button, otherwise Cancel or No); the platform dialog gets
// the platform given on the command line.
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "operator/operator_interface.h"

namespace zor::cli {

class HeadlessOperator : public OperatorInterface {
 public:
  // Each message is written as `prefix` + text without its trailing tab.
  HeadlessOperator(std::ostream& out, std::string prefix, int platform)
      : out_(out), prefix_(std::move(prefix)), platform_(platform) {}
  // A flash read-back is saved as DIR/<virtual port name>.nb0 when a folder
  // is given; without one the save dialog is cancelled.
  void setReadBackFolder(std::optional<std::string> folder) { readBackFolder_ = std::move(folder); }

  // The reason goes after the next message's text on the same thread.
  void noteReason(std::string_view reason) override;
  MessageAnswer showMessage(std::string_view text, MessageButtons buttons,
                            MessageIcon icon) override;
  int choosePlatform(int preset) override;
  void focusImagePath() override {}
  std::optional<std::string> askSaveFile(const SaveFileRequest& request) override;

 private:
  std::ostream& out_;
  std::string prefix_;
  int platform_;
  std::optional<std::string> readBackFolder_;
  std::mutex mutex_;  // workers may ask from their own threads
};

// A message text as one line: without the trailing tab the texts carry.
std::string_view withoutTrailingTab(std::string_view text);

}  // namespace zor::cli
