/*
 * Runs one merge from a comma-separated line without the interactive tool. parseBatchMergeLine
 * splits the fields, and runBatchMerge settles the platform from the fifth field, the stored
 * settings or the operator, then checks the output path. It then merges with a MergeBoard set up
 * for that platform and writes one outcome line to the report.
 */
#include "merge/batch_merge.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>

#include "image/platform.h"
#include "merge/merge_board.h"
#include "zor/platform/system.h"

namespace zor {
namespace {

constexpr size_t kVersionField = 0;
constexpr size_t kEncryptField = 1;
constexpr size_t kOutputField = 2;
constexpr size_t kExtraField = 3;
constexpr size_t kPlatformField = 4;

// A decimal integer as the C library reads one: leading blanks, a sign,
// digits, anything after them ignored; 0 when there is no number.
long leadingInteger(const std::string& text) {
  // Cleared first because strtol sets errno only on failure. " 12abc" gives 12, so encryption is
  // on; "yes" gives 0.
  errno = 0;
  long value = std::strtol(text.c_str(), nullptr, 10);
  return errno == ERANGE ? (value < 0 ? LONG_MIN : LONG_MAX) : value;
}

// The platform field when it names 0-4 as a whole decimal number.
std::optional<int> platformOf(const std::string& text) {
  // One or two digits only: "03" passes as 3, while "+3", " 3" and "123" are refused.
  if (text.empty() || text.size() > 2) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return isStoredPlatform(value) ? std::optional<int>(value) : std::nullopt;
}

void reportFailure(BatchMergeServices& services, const std::string& reason) {
  services.report << "merge failed: " << reason << '\n';
}

}  // namespace

BatchMergeLine parseBatchMergeLine(std::string_view commandLine) {
  std::vector<std::string> fields;
  for (size_t comma; (comma = commandLine.find(',')) != std::string_view::npos;) {
    fields.emplace_back(commandLine.substr(0, comma));
    commandLine.remove_prefix(comma + 1);
  }
  auto field = [&fields](size_t index) {
    return index < fields.size() ? fields[index] : std::string();
  };
  BatchMergeLine line;
  line.version = field(kVersionField);
  line.encrypt = leadingInteger(field(kEncryptField)) != 0;
  line.outputPath = field(kOutputField);
  line.extra = field(kExtraField);
  if (fields.size() > kPlatformField) line.platform = fields[kPlatformField];
  return line;
}

bool runBatchMerge(std::string_view commandLine, BatchMergeServices& services) {
  const BatchMergeLine line = parseBatchMergeLine(commandLine);

  int platform = kPlatformUnknown;
  // A platform that is given but cannot be parsed fails the merge rather than falling back to the
  // stored one.
  if (line.platform && !line.platform->empty()) {
    auto named = platformOf(*line.platform);
    if (!named) {
      reportFailure(services, "the platform \"" + *line.platform + "\" is not one of 0-4");
      return false;
    }
    platform = *named;
  } else {
    OperatorSettings stored;
    services.settings.loadOperator(stored);
    platform = stored.platform;
    // Checked again below, since the operator's choice may also fall outside the stored platforms.
    if (!isStoredPlatform(platform)) platform = services.op.choosePlatform(kPlatformNxp5209);
  }
  if (!isStoredPlatform(platform)) {
    reportFailure(services, "no platform: give it as the fifth field or set Platform");
    return false;
  }
  if (line.outputPath.empty()) {
    reportFailure(services, "no output file: give it as the third field");
    return false;
  }

  // The board must outlive mergeImage, because its settings and block template feed the merge
  // services.
  MergeBoard board(services.settings);
  board.setUpRows(platform);
  MergeRequest request = board.request(line.version, line.encrypt, line.outputPath, line.extra);
  MergeServices merge{services.op,      services.helpers,       services.codec,
                      board.settings(), services.dataDirectory, board.blockTemplate()};
  MergeOutcome outcome = mergeImage(request, merge);
  // mergeImage has already shown any failure to the operator.
  if (outcome.succeeded) {
    services.report << "merge: " << kMergeSucceededText << '\n';
  } else {
    reportFailure(services, outcome.reason);
  }
  return outcome.succeeded;
}

bool runStationBatchMerge(std::string_view commandLine, OperatorInterface& op,
                          std::ostream& report) {
  ProgramDirectoryHelpers helpers(platform::programsDirectory());
  BatchMergeServices services{op,
                              helpers,
                              versionCodec(),
                              SettingsStore::inProgramDirectory(),
                              platform::dataDirectory(),
                              report};
  return runBatchMerge(commandLine, services);
}

}  // namespace zor
