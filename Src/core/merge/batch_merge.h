#pragma once
// The batch merge: one merge from a command line "VERSION,ENCRYPT,OUTPUT,
// EXTRA,PLATFORM," instead of the interactive tool, for ZOR's non-empty
// command line and `zorcli merge` alike.
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "image/version_codec.h"
#include "merge/merge_helpers.h"
#include "operator/operator_interface.h"
#include "settings/settings_store.h"

namespace zor {

// The fields of a batch line. Only text followed by a comma is a field:
// text after the last comma is ignored, and two commas in a row give an
// empty field.
struct BatchMergeLine {
  std::string version;
  bool encrypt = false;  // the second field read as a decimal integer, non-zero
  std::string outputPath;
  std::string extra;
  std::optional<std::string> platform;  // the fifth field when there is one
};
BatchMergeLine parseBatchMergeLine(std::string_view commandLine);

struct BatchMergeServices {
  OperatorInterface& op;
  MergeHelpers& helpers;
  const VersionCodec& codec;
  SettingsStore settings;     // the board's platform and rows
  std::string dataDirectory;  // where logo.raw is made
  std::ostream& report;       // gets one line telling the outcome
};

// Sets up a merge board with the platform of the line (or the stored
// `Platform`; the operator is asked when that is not 0-4), every row from
// its saved path, and merges. Writes "merge: Merge successfully." or
// "merge failed: <reason>" to `report`. True when the image was written.
// (ZOR's batch line ends with exit code 0 whatever the outcome, as the
// station's scripts expect; zorcli's merge says it in its exit code.)
bool runBatchMerge(std::string_view commandLine, BatchMergeServices& services);

// The same with the station's own services: the helpers from the programs
// directory, the settings, the version codec and logo.raw in the data
// directory.
bool runStationBatchMerge(std::string_view commandLine, OperatorInterface& op,
                          std::ostream& report);

}  // namespace zor
