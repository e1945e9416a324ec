#pragma once
// The commands of zortest. Each adds itself to the application; its callback
// runs the command on a Session and stores the exit code.
#include <CLI/CLI.hpp>

#include "session.h"

namespace zor::zortest {

struct Command {
  GlobalOptions& options;
  int& exitCode;
};

void addLinkCommands(CLI::App& app, const Command& command);     // ping, identity, adc
void addMemoryCommands(CLI::App& app, const Command& command);   // mem read|write
void addSectionCommands(CLI::App& app, const Command& command);  // section read|write
void addNvCommands(CLI::App& app, const Command& command);       // nv backup|restore
void addExportsCommand(CLI::App& app, const Command& command);

// Runs `body` on a session whose framework is started and link open; the
// exit code of the run.
int runOnLink(const GlobalOptions& options, const std::function<void(Session&)>& body);

// A number written in decimal or with 0x; false when it is not one.
bool parseNumber(const std::string& text, uint64_t& value);

}  // namespace zor::zortest
