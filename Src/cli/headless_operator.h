#pragma once
// The operator as zorcli plays it: message boxes become lines of text on a
// stream, answered as a cautious operator would without a screen (OK where
// that is the only button, otherwise Cancel or No); the platform dialog gets
// the platform given on the command line.
#include <ostream>
#include <string>

#include "operator/operator_interface.h"

namespace zor::cli {

class HeadlessOperator : public OperatorInterface {
 public:
  // Each message is written as `prefix` + text without its trailing tab.
  HeadlessOperator(std::ostream& out, std::string prefix, int platform)
      : out_(out), prefix_(std::move(prefix)), platform_(platform) {}

  MessageAnswer showMessage(std::string_view text, MessageButtons buttons,
                            MessageIcon icon) override;
  int choosePlatform(int preset) override;
  void focusImagePath() override {}

 private:
  std::ostream& out_;
  std::string prefix_;
  int platform_;
};

// A message text as one line: without the trailing tab the texts carry.
std::string_view withoutTrailingTab(std::string_view text);

}  // namespace zor::cli
