// zorcli download: Run on the board with the settings of ZORCfg.ini and the
// options given here in their place (never written back), until every row
// has ended one job (--once), the board stops by itself, or --timeout.
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "board/download_board.h"
#include "commands.h"
#include "headless_operator.h"
#include "image/image_check.h"
#include "image/platform.h"
#include "live_board.h"
#include "log/run_log.h"
#include "nv/station_nv_keepers.h"
#include "option_maps.h"
#include "settings/data_directory.h"
#include "settings/settings_store.h"
#include "zor/platform/system.h"

namespace zor::cli {
namespace {

inline constexpr int kExitTimeout = 3;

struct DownloadArguments {
  std::optional<std::string> image;
  std::optional<int> mode;
  std::optional<int> type;
  std::optional<int> rows;
  bool com1 = false;
  bool com2 = false;
  std::vector<std::string> ports;
  bool once = false;
  std::optional<double> timeoutSeconds;
  bool events = false;
  bool json = false;
  std::optional<std::string> readbackDir;
  std::optional<std::string> results;
};

volatile std::sig_atomic_t interrupted = 0;

// Prints each handled event (--events) and redraws the live board each second.
class EventPrinter : public BoardObserver {
 public:
  EventPrinter(bool print, std::function<void()> onTick)
      : print_(print), onTick_(std::move(onTick)) {}
  void workerEventHandled(int row, uint16_t code, uint16_t value) override {
    if (print_) std::cout << "event " << row + 1 << ' ' << code << ' ' << value << '\n';
  }
  void ticked() override { onTick_(); }

 private:
  bool print_;
  std::function<void()> onTick_;
};

// The operator's box has only the text; a station script also wants to know
// which check failed, and where a stored value came from.
std::string refusalText(const ImageCheckOutcome& outcome, const DownloadOptions& options,
                        bool rowsGiven, const SettingsStore& store) {
  const std::string message(withoutTrailingTab(outcome.message));
  if (message.empty()) return outcome.reason;
  if (outcome.field == ImageRefusalField::kPortCount && !rowsGiven) {
    return "COMUSBNum=" + std::to_string(options.comUsbNum) + " in " +
           std::filesystem::path(store.path()).filename().string() + ": " + message;
  }
  if (outcome.field == ImageRefusalField::kPortCount) return message;
  return message + " (" + outcome.reason + ")";
}

// 0 only when every row ran a job and it succeeded: a row that failed, or
// could not open its port, or no row at all is 1, so that a station script
// never reads "nothing was downloaded" as success.
int exitCodeFor(const DownloadBoard& board, bool timedOut) {
  if (timedOut) return kExitTimeout;
  if (board.rowCount() == 0) return kExitFailed;
  for (int i = 0; i < board.rowCount(); ++i) {
    if (board.row(i).result != kResultSuccess) return kExitFailed;
  }
  return kExitOk;
}

void printRows(const std::vector<RowCells>& rows, const DownloadBoard& board, bool json,
               int exitCode) {
  if (json) {
    nlohmann::json doc;
    doc["rows"] = nlohmann::json::array();
    for (const auto& row : rows) {
      doc["rows"].push_back({{"no", std::stoi(row.number)},
                             {"com", row.com},
                             {"status", row.status},
                             {"result", row.result}});
    }
    doc["total"] = board.total();
    doc["error"] = board.errors();
    doc["exit"] = exitCode;
    std::cout << doc.dump(2) << '\n';
    return;
  }
  for (const auto& row : rows) {
    std::cout << row.number << '\t' << row.com << '\t' << row.status << '\t' << row.result << '\n';
  }
  std::cout << "Total: " << board.total() << '\n' << "Error: " << board.errors() << '\n';
}

int runDownload(const DownloadArguments& args) {
  // A download whose log entries would vanish is not started.
  if (auto problem = dataDirectoryProblem()) {
    std::cerr << "zorcli download: " << *problem << '\n';
    return kExitUsage;
  }
  SettingsStore store = SettingsStore::inProgramDirectory();
  auto job = std::make_shared<JobContext>();
  store.loadOptions(job->options);
  store.loadFtmFlags(job->ftm);
  OperatorSettings operatorSettings;
  store.loadOperator(operatorSettings);

  DownloadOptions& options = job->options;
  if (args.image) options.image = *args.image;
  if (args.mode) options.downloadMode = *args.mode;
  if (args.type) options.downloadType = *args.type;
  if (args.rows) options.comUsbNum = *args.rows;
  if (args.com1) options.com1 = 1;
  if (args.com2) options.com2 = 1;
  if (args.ports.size() > options.customCom.size()) {
    std::cerr << "zorcli download: at most " << options.customCom.size() << " ports\n";
    return kExitUsage;
  }
  for (size_t i = 0; i < args.ports.size(); ++i) options.customCom[i] = args.ports[i];
  if (args.once) options.autoPolling = 0;

  RunLog::instance().open(platform::dataDirectory() + "/ZORLog.txt", operatorSettings.level);
  // Stored values the program does not know would pass silently otherwise.
  for (const std::string& note : store.settleUnknownOptions(options)) {
    std::cerr << "note: " << note << '\n';
    ZOR_LOG(kUnitZORView, kLogError, "%s", note.c_str());
  }
  HeadlessOperator op(std::cerr, "message: ", kPlatformNxp5209);
  op.setReadBackFolder(args.readbackDir);

  ImageCheckOutcome outcome = checkImage(options, op);
  if (!outcome.passed()) {
    std::cerr << "refused: " << refusalText(outcome, options, args.rows.has_value(), store) << '\n';
    return kExitUsage;
  }
  job->image = std::make_shared<CheckedImage>(std::move(*outcome.image));

  const bool live = ::isatty(STDERR_FILENO) != 0 && !args.json;
  LiveBoard liveBoard(std::cerr);
  std::unique_ptr<DownloadBoard> board;
  EventPrinter printer(args.events, [&] {
    if (live) liveBoard.draw(*board);
  });
  board = std::make_unique<DownloadBoard>(op, &printer);
  // A headless run does one job: it starts the test framework only when
  // that job may have NV data to keep.
  if (job->image->platform == kPlatformNxp5209 && options.retainNV != 0 &&
      options.downloadType != kTypeAp)
    board->setNvKeepers(nv::stationNvKeepers());
  board->setJob(job);
  board->setResultsPath(args.results ? *args.results : resultsFilePath(options));
  board->buildRows();
  board->run();

  const auto timeout =
      args.timeoutSeconds
          ? platform::Deadline::afterMs(static_cast<int64_t>(*args.timeoutSeconds * 1000))
          : platform::Deadline::never();
  bool timedOut = false;
  std::signal(SIGINT, [](int) { interrupted = 1; });
  std::signal(SIGTERM, [](int) { interrupted = 1; });

  for (;;) {
    // Short waits, so that the time-out and a signal are noticed.
    board->service(platform::Deadline::afterMs(50));
    const bool ended = args.once ? board->everyRowEndedOneJob() : !board->running();
    if (ended) break;
    if (timeout.expired() || interrupted != 0) {
      timedOut = true;
      break;
    }
  }

  std::vector<RowCells> rows;
  for (int i = 0; i < board->rowCount(); ++i) {
    rows.push_back(
        describeRow(i, board->row(i), board->modemTexts(i), board->imagePlatform(), nullptr));
  }
  // Before the stop, which resets the rows.
  const int code = exitCodeFor(*board, timedOut);
  if (live) {
    liveBoard.draw(*board);
    liveBoard.finish();
  }
  // Every worker winds down before the process ends, whatever the outcome.
  board->stopAndWait();
  printRows(rows, *board, args.json, code);
  return code;
}

}  // namespace

void addDownloadCommand(CLI::App& app, int& exitCode) {
  auto args = std::make_shared<DownloadArguments>();
  CLI::App* download = app.add_subcommand("download", "Download phones as the board does");
  download->add_option("--image", args->image, "Merged image (default: Image)");
  download->add_option("--mode", args->mode, "Download mode (default: DownloadMode)")
      ->transform(CLI::CheckedTransformer(downloadModeWords(), CLI::ignore_case));
  download->add_option("--type", args->type, "Download type (default: DownloadType)")
      ->transform(CLI::CheckedTransformer(downloadTypeWords(), CLI::ignore_case));
  download->add_option("--rows", args->rows, "COMUSBNum: configured ports or virtual-port rows")
      ->check(CLI::Range(0, kCustomPortCount));
  download->add_flag("--com1", args->com1, "Use COM1 as a boot port (COM+USB)");
  download->add_flag("--com2", args->com2, "Use COM2 as a boot port (COM+USB)");
  download->add_option("--ports", args->ports, "Configured ports CustomCOM[0..7], in order")
      ->delimiter(',');
  download->add_flag("--once", args->once, "End when every row has ended one job");
  download->add_option("--timeout", args->timeoutSeconds, "Stop after this many seconds")
      ->check(CLI::PositiveNumber);
  download->add_flag("--events", args->events, "Print each worker event as it is handled");
  download->add_flag("--json", args->json, "Print the result as one JSON document");
  download->add_option("--readback-dir", args->readbackDir,
                       "Where a flash read-back is saved (RunMode 1)");
  download->add_option("--results", args->results,
                       "Append each ended job's record here (default: results.jsonl)");
  download->callback([args, &exitCode] { exitCode = runDownload(*args); });
}

}  // namespace zor::cli
