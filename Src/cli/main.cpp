/*
 * Builds the zorcli command line, where exactly one subcommand is required. Each command's
 * callback stores its exit code in exitCode, which main returns.
 */
#include <CLI/CLI.hpp>

#include "app/build_version.h"
#include "commands.h"

int main(int argc, char** argv) {
  CLI::App app{"ZOR without a screen: checks images, downloads phones, merges images."};
  app.set_version_flag("--version", zor::versionLine("zorcli"));
  app.require_subcommand(1);
  int exitCode = zor::cli::kExitOk;
  zor::cli::addCheckCommand(app, exitCode);
  zor::cli::addDownloadCommand(app, exitCode);
  zor::cli::addPortsCommand(app, exitCode);
  zor::cli::addMergeCommand(app, exitCode);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help is a parse "error" that succeeds; every real one is usage.
    return app.exit(e) == 0 ? zor::cli::kExitOk : zor::cli::kExitUsage;
  }
  return exitCode;
}
