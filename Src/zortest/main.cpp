// zortest: the test framework without a screen. Starts the framework as any
// host does, opens the link on --port, runs one command, prints every call's
// result word; exit 0 all calls returned 0, 1 a call failed, 2 usage or a
// framework that does not start.
#include <CLI/CLI.hpp>

#include "commands.h"

namespace zor::zortest {

bool parseNumber(const std::string& text, uint64_t& value) {
  if (text.empty() || text[0] == '-') return false;
  try {
    size_t used = 0;
    value = std::stoull(text, &used, 0);
    return used == text.size();
  } catch (const std::exception&) {
    return false;
  }
}

int runOnLink(const GlobalOptions& options, const std::function<void(Session&)>& body) {
  Session session(options);
  if (session.startFramework() && session.openLink()) body(session);
  return session.finish();
}

}  // namespace zor::zortest

int main(int argc, char** argv) {
  using namespace zor::zortest;
  CLI::App app{"The phone test framework without a screen: one command on one phone."};
  app.require_subcommand(1);
  app.fallthrough();  // the global options may also follow the command
  GlobalOptions options;
  int exitCode = kExitOk;
  const std::map<std::string, int> links{{"serial", 0}, {"usb", 1}};
  app.add_option("--port", options.port, "Port of the phone's test link (default COM1)");
  app.add_option("--link", options.linkType, "Link driver: serial or usb")
      ->transform(CLI::CheckedTransformer(links, CLI::ignore_case));
  app.add_option("--timeout", options.timeoutMs, "Time-out of each exchange in ms (default 5000)")
      ->check(CLI::Range(1u, 3600000u));
  app.add_flag("--json", options.json, "Print one JSON document instead of lines");
  const Command command{options, exitCode};
  addLinkCommands(app, command);
  addMemoryCommands(app, command);
  addSectionCommands(app, command);
  addNvCommands(app, command);
  addExportsCommand(app, command);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? kExitOk : kExitUsage;
  }
  return exitCode;
}
