// zorcli merge "VERSION,ENCRYPT,OUTPUT,EXTRA,PLATFORM,"
// The batch merge of ZOR's command line, run by the same core function: the
// rows come from ZORCfg.ini in the data directory, the helpers from the
// programs directory. The outcome is the last line on standard error; the
// exit code is 0 when the image was written and 1 when the merge failed
// (ZOR itself ends a batch merge with 0 whatever the outcome).
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "headless_operator.h"
#include "image/platform.h"
#include "merge/batch_merge.h"

namespace zor::cli {

void addMergeCommand(CLI::App& app, int& exitCode) {
  auto words = std::make_shared<std::vector<std::string>>();
  CLI::App* merge =
      app.add_subcommand("merge", "Merge an image as the batch command line of ZOR does");
  merge->add_option("LINE", *words, "\"VERSION,ENCRYPT,OUTPUT,EXTRA,PLATFORM,\"")->required();
  merge->callback([words, &exitCode] {
    // ZOR gets its command line as one text; words the shell split are
    // joined back the way they were typed.
    std::string line;
    for (const auto& word : *words) line += (line.empty() ? "" : " ") + word;
    // Without a screen nobody can pick a platform: a line without one and
    // no stored `Platform` is refused.
    HeadlessOperator op(std::cerr, "message: ", kPlatformUnknown);
    exitCode = runStationBatchMerge(line, op, std::cerr) ? kExitOk : kExitFailed;
  });
}

}  // namespace zor::cli
