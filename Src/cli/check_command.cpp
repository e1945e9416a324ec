// zorcli check IMAGE [--mode usb|com+usb|usb+usb] [--type ap|modem|ap+modem] [--platform N]
// The image check the options dialog runs, on the settings of ZORCfg.ini with
// the options given here in their place (never written back).
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "commands.h"
#include "headless_operator.h"
#include "image/image_check.h"
#include "image/platform.h"
#include "option_maps.h"
#include "settings/settings_store.h"

namespace zor::cli {
namespace {

// Parsed arguments: mode and type stay empty unless given, so the stored settings apply; platform
// defaults to kPlatformNxp5209 and is what the platform dialog gets.
struct CheckArguments {
  std::string image;
  std::optional<int> mode;
  std::optional<int> type;
  int platform = kPlatformNxp5209;
};

int runCheck(const CheckArguments& args) {
  DownloadOptions options;
  // The stored options are loaded first; the image and any given mode or type then replace them in
  // memory only.
  SettingsStore::inProgramDirectory().loadOptions(options);
  options.image = args.image;
  if (args.mode) options.downloadMode = *args.mode;
  if (args.type) options.downloadType = *args.type;

  // Messages from the check go to standard output with the "note: " prefix.
  HeadlessOperator op(std::cout, "note: ", args.platform);
  // Each note about stored values is printed to standard error, and the check still runs.
  for (const std::string& note : SettingsStore::inProgramDirectory().settleUnknownOptions(options))
    std::cerr << "note: " << note << '\n';
  ImageCheckOutcome outcome = checkImage(options, op);
  if (!outcome.passed()) {
    // Shows the message, or the reason when the message is empty, with any trailing tab removed.
    std::string_view shown = outcome.message.empty() ? outcome.reason : outcome.message;
    std::cout << "refused: " << withoutTrailingTab(shown) << '\n';
    return kExitFailed;
  }
  // Reached only when the outcome passed.
  const CheckedImage& image = *outcome.image;
  std::cout << "platform: " << image.platform << ' ' << platformText(image.platform) << '\n'
            << "version: " << image.versionText << '\n'
            << "boot bytes: " << image.bootBytes << '\n'
            << "modem bytes: " << image.modemBytes << '\n';
  return kExitOk;
}

}  // namespace

void addCheckCommand(CLI::App& app, int& exitCode) {
  // Shared so that the callback keeps the arguments alive after this function returns; CLI11 fills
  // them during parsing.
  auto args = std::make_shared<CheckArguments>();
  CLI::App* check = app.add_subcommand("check", "Check a merged image as the options dialog does");
  check->add_option("IMAGE", args->image, "Merged image file")->required();
  check->add_option("--mode", args->mode, "Download mode (default: DownloadMode)")
      ->transform(CLI::CheckedTransformer(downloadModeWords(), CLI::ignore_case));
  check->add_option("--type", args->type, "Download type (default: DownloadType)")
      ->transform(CLI::CheckedTransformer(downloadTypeWords(), CLI::ignore_case));
  check->add_option("--platform", args->platform, "Platform 0-4 for an image that names none")
      ->check(CLI::Range(0, kPlatformCount - 1));
  // Runs only when "check" is given, after parsing; exitCode is main's variable, taken by
  // reference.
  check->callback([args, &exitCode] { exitCode = runCheck(*args); });
}

}  // namespace zor::cli
