// zortest nv backup|restore --dir DIR: the station's NV backup of one phone,
// the three calibration sections to and from parameter files named as
// paramdata names them (c<port number><version><checksum>.rad/.ime/.pat).
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "commands.h"
#include "zor/framework/paramdata.h"
#include "zor/framework/testcore.h"

namespace zor::zortest {
namespace {

namespace fs = std::filesystem;

// One calibration section of the backup: its number, the byte count passed to the parameter-file
// calls, and the extension that restore looks for.
struct NvSection {
  uint8_t number;
  uint16_t bytes;
  const char* extension;
};

// In the station's order: product data first, the radio calibration last.
constexpr NvSection kNvSections[] = {
    {zor::framework::kSectionKindImei, 24, ".ime"},
    {zor::framework::kSectionKindPatch, 132, ".pat"},
    {zor::framework::kSectionKindRadio, 6864, ".rad"},
};
// The size of every section read buffer; it is larger than any entry's byte count.
constexpr size_t kMaxSectionBytes = 0xFFFF;

// The number in the port's name ("COM12" gives 12), as the station names
// its backup files.
uint16_t portNumber(const std::string& port) {
  // Only the first run of digits counts: "COM12" gives 12 and "tty3a" gives 3; a name with no
  // digit gives 0.
  const size_t digits = port.find_first_of("0123456789");
  return digits == std::string::npos
             ? 0
             : static_cast<uint16_t>(std::strtoul(port.c_str() + digits, nullptr, 10));
}

// Names the calling thread's parameter file directory while it lives,
// rather than change the whole process's current directory.
class InDirectory {
 public:
  // The directory is set on construction and reset to an empty string on destruction, so every
  // return from backup clears it.
  InDirectory(Dv04SetParametersFileDirectoryFn set, const fs::path& directory) : set_(set) {
    set_(directory.c_str());
  }
  ~InDirectory() { set_(""); }
  // Copying is deleted so that the reset runs only once.
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  Dv04SetParametersFileDirectoryFn set_;
};

void backup(Session& session, const fs::path& directory) {
  std::error_code error;
  // The error is ignored and is_directory decides, so a directory that already exists is accepted
  // as well.
  fs::create_directories(directory, error);
  if (!fs::is_directory(directory)) {
    session.problem("cannot use " + directory.string() + " as the backup directory");
    session.record("backup directory", 1);
    return;
  }
  auto read = session.require<Dva1SectionTransferFn>("paramdata", "dva1_11ReadAdjustedParameters");
  auto writeFile =
      session.require<Dva1WriteFileParametersFn>("paramdata", "dva1_13WriteFileParameters");
  auto setDirectory = session.require<Dv04SetParametersFileDirectoryFn>(
      "testcore", "dv04_25SetParametersFileDirectory");
  if (read == nullptr || writeFile == nullptr || setDirectory == nullptr) return;
  // Built only after the three binds succeed and before the first dva1_13 call, which writes its
  // file into this directory.
  InDirectory inside(setDirectory, directory);
  for (const NvSection& section : kNvSections) {
    std::vector<uint8_t> buffer(kMaxSectionBytes);
    // A failing read or file write stops the backup at that section; files already written stay,
    // and no directory value is reported.
    if (session.record("dva1_11ReadAdjustedParameters",
                       read(session.options().timeoutMs, buffer.data(), section.number)) != 0)
      return;
    if (session.record("dva1_13WriteFileParameters",
                       writeFile(portNumber(session.options().port), buffer.data(), section.bytes,
                                 section.number)) != 0)
      return;
  }
  // Reported only after all three sections were read and written.
  session.value("directory", fs::absolute(directory).string());
}

void restore(Session& session, const fs::path& directory) {
  auto readFile =
      session.require<Dva1ReadFileParametersFn>("paramdata", "dva1_14ReadFileParameters");
  auto write =
      session.require<Dva1SectionTransferFn>("paramdata", "dva1_12WriteAdjustedParameters");
  if (readFile == nullptr || write == nullptr) return;
  for (const NvSection& section : kNvSections) {
    // The first file of the section's kind, as the station takes it.
    std::vector<fs::path> candidates;
    std::error_code error;
    // An unreadable directory leaves error set and yields no entries, so the run reports that no
    // file of this kind was found.
    for (const auto& entry : fs::directory_iterator(directory, error))
      if (entry.path().extension() == section.extension) candidates.push_back(entry.path());
    // After sorting, front() is the lexically first name; "c1..." sorts before "c12...".
    std::sort(candidates.begin(), candidates.end());
    if (candidates.empty()) {
      session.problem("no " + std::string(section.extension) + " file in " + directory.string());
      session.record("find *" + std::string(section.extension), 1);
      return;
    }
    std::vector<uint8_t> buffer(kMaxSectionBytes);
    if (session.record("dva1_14ReadFileParameters",
                       readFile(candidates.front().c_str(), buffer.data(), section.bytes, 0)) !=
        0) {
      // Adds the file's name to the failure that record has already reported.
      session.problem(candidates.front().string() + " is not a good parameter file");
      return;
    }
    // Sections are written to the phone one at a time in kNvSections order, so a failure partway
    // leaves the earlier sections already written.
    if (session.record("dva1_12WriteAdjustedParameters",
                       write(session.options().timeoutMs, buffer.data(), section.number)) != 0)
      return;
  }
}

}  // namespace

void addNvCommands(CLI::App& app, const Command& command) {
  CLI::App* nv = app.add_subcommand("nv", "NV backup and restore of one phone");
  nv->require_subcommand(1);
  // One directory string serves both subcommands; restore requires an existing directory at parse
  // time, while backup creates it.
  auto directory = std::make_shared<std::string>();
  CLI::App* backupCommand = nv->add_subcommand("backup", "Sections 18, 19 and 0 into files");
  backupCommand->add_option("--dir", *directory, "Backup directory")->required();
  backupCommand->callback([command, directory] {
    command.exitCode =
        runOnLink(command.options, [&](Session& s) { backup(s, fs::path(*directory)); });
  });
  CLI::App* restoreCommand = nv->add_subcommand("restore", "Sections 18, 19 and 0 from files");
  restoreCommand->add_option("--dir", *directory, "Backup directory")
      ->required()
      ->check(CLI::ExistingDirectory);
  restoreCommand->callback([command, directory] {
    command.exitCode =
        runOnLink(command.options, [&](Session& s) { restore(s, fs::path(*directory)); });
  });
}

}  // namespace zor::zortest
