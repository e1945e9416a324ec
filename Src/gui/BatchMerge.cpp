#include "BatchMerge.h"

#include <iostream>

#include "image/platform.h"
#include "merge/batch_merge.h"

namespace zor::gui {
namespace {

// The batch merge runs before any window exists: what would be a message
// box becomes a line on standard error, answered as an operator without a
// screen would, and no platform can be picked.
class StandardErrorOperator final : public OperatorInterface {
 public:
  MessageAnswer showMessage(std::string_view text, MessageButtons buttons, MessageIcon) override {
    if (!text.empty() && text.back() == '\t') text.remove_suffix(1);
    std::cerr << "message: " << text << '\n';
    return buttons == MessageButtons::kOk      ? MessageAnswer::kOk
           : buttons == MessageButtons::kYesNo ? MessageAnswer::kNo
                                               : MessageAnswer::kCancel;
  }
  int choosePlatform(int) override { return kPlatformUnknown; }
  void focusImagePath() override {}
};

}  // namespace

int runBatchMerge(const std::string& commandLine) {
  StandardErrorOperator op;
  // The station's scripts rely on exit code 0 whatever the outcome.
  runStationBatchMerge(commandLine, op, std::cerr);
  return 0;
}

std::string joinedCommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

}  // namespace zor::gui
