// zortest exports [MODULE]: the modules the station's mod files list and the
// names each exports, read from the files (no phone needed).
#include <iostream>

#include "commands.h"
#include "elf_exports.h"
#include "framework_host.h"

namespace zor::zortest {

using framework::exportedNames;
using framework::listedModules;

// The option value is held in a shared_ptr so that the callback, which runs after parsing, still
// reads it once this function has returned; an empty value means every listed module.
void addExportsCommand(CLI::App& app, const Command& command) {
  auto module = std::make_shared<std::string>();
  CLI::App* exports = app.add_subcommand("exports", "The framework's modules and their exports");
  exports->add_option("MODULE", *module, "Only this module (name without .so)");
  exports->callback([command, module] {
    Session session(command.options);
    const std::string directory = stationDirectory();
    const auto listed = listedModules(directory);
    if (listed.empty()) session.problem("no mod file (*.mod) in " + directory);
    // With no MODULE given, found starts true, so the missing-module report below can only fire
    // for a named module.
    bool found = module->empty();
    for (const std::string& file : listed) {
      // Drops any directory and a trailing ".so": "lib/foo.so" is matched against MODULE as "foo".
      std::string name = file.substr(file.find_last_of('/') + 1);
      if (name.ends_with(".so")) name.resize(name.size() - 3);
      if (!module->empty() && name != *module) continue;
      found = true;
      // An entry without a slash is taken relative to the station directory; an entry with one is
      // used as written.
      const std::string path = file.find('/') == std::string::npos ? directory + "/" + file : file;
      const auto names = exportedNames(path);
      if (!names) {
        session.problem(path + " is missing or not a shared library");
        // A missing or unreadable file fails the run (exit 1), but the loop still lists the other
        // modules.
        session.record("read " + file, 1);
        continue;
      }
      session.value(name, *names);
    }
    if (!found) {
      session.problem("no module \"" + *module + "\" in the mod files of " + directory);
      session.record("find " + *module, 1);
    }
    command.exitCode = session.finish();
  });
}

}  // namespace zor::zortest
