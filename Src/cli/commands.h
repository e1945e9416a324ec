#pragma once
// The subcommands of zorcli. Each adds itself to the application; when its
// subcommand is given, its callback runs and stores the process exit code.
#include <CLI/CLI.hpp>

namespace zor::cli {

// Exit codes shared by the commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // a refused image, a failed row
inline constexpr int kExitUsage = 2;   // usage, settings or not available

void addCheckCommand(CLI::App& app, int& exitCode);
void addDownloadCommand(CLI::App& app, int& exitCode);
void addPortsCommand(CLI::App& app, int& exitCode);
void addMergeCommand(CLI::App& app, int& exitCode);

}  // namespace zor::cli
