// zortest mem read|write and section read|write: phone memory in chunks and
// whole calibration sections, to and from files.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "commands.h"
#include "progress.h"
#include "zor/framework/paramdata.h"
#include "zor/framework/testmain.h"

namespace zor::zortest {
namespace {

// Bytes per message passed to dv11_24RWMemory when --chunk is absent.
constexpr uint32_t kDefaultChunk = 3000;
constexpr uint32_t kMaxChunk = 0xFFFF - 64;  // one message, header and structure included
// Each transfer aims at about this many calls, so the bar moves in steps of roughly 5%.
constexpr int kProgressSteps = 20;
// Every section buffer starts at this size, whatever the section's real size.
constexpr size_t kMaxSectionBytes = 0xFFFF;

// The arguments of mem read and mem write, bound to both subcommands' options; address and size
// stay as text until number32 parses them in the callback.
struct MemoryArguments {
  std::string address;
  std::string size;
  std::string file;
  uint32_t chunk = kDefaultChunk;
};

// False when the file cannot be opened or a read error sets badbit; an empty file returns true
// with no bytes, so callers check for that themselves.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool writeWholeFile(const std::string& path, const uint8_t* bytes, size_t size) {
  // The bytes go to "<path>.part" and are renamed over path only after a successful flush, so a
  // failed write never replaces path with partial data; a failed write can leave the .part file
  // behind.
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    if (!out.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

void hexDump(Session& session, uint32_t address, const std::vector<uint8_t>& bytes) {
  std::string all;
  for (size_t line = 0; line < bytes.size(); line += 16) {
    // 96 bytes hold the nine-character address and colon, sixteen " XX" groups (48) and the
    // terminator.
    char text[96];
    int at = std::snprintf(text, sizeof text, "%08X:", static_cast<unsigned>(address + line));
    for (size_t i = line; i < std::min(bytes.size(), line + 16); ++i)
      at += std::snprintf(text + at, sizeof text - at, " %02X", bytes[i]);
    if (!session.options().json) std::cout << text << '\n';
    // text + 10 skips "XXXXXXXX:" and the space before the first byte, so "00001000: 01 02"
    // contributes "01 02 ".
    all += std::string(text + 10) + " ";  // the bytes without the address
  }
  // In JSON mode the whole dump is one string under "data", ending in a space.
  if (session.options().json) session.value("data", all);
}

// The transfer in a few calls of whole chunks each, so that a terminal sees
// it advance; the phone sees the same chunks as from one call.
uint32_t transfer(Session& session, uint32_t direction, uint32_t address,
                  std::vector<uint8_t>& buffer, uint32_t chunk) {
  auto rw = session.require<Dv11RWMemoryFn>("testmain", "dv11_24RWMemory");
  if (rw == nullptr) return 1;
  const uint32_t total = static_cast<uint32_t>(buffer.size());
  // Example: 120000 bytes in chunks of 3000 are 40 chunks, /20 gives 2 chunks per call, so 20
  // calls of 6000 bytes; fewer than 20 chunks still give 1 chunk per call.
  const uint32_t chunksPerCall = std::max<uint32_t>(1, total / chunk / kProgressSteps);
  const uint32_t piece = chunksPerCall * chunk;
  Progress progress(direction == 0 ? "reading" : "writing", total);
  for (uint32_t done = 0; done < total;) {
    // The last call takes what remains, which may be less than a whole chunk.
    const uint32_t bytes = std::min(piece, total - done);
    const uint32_t result =
        session.record("dv11_24RWMemory", rw(session.options().timeoutMs, direction, bytes,
                                             address + done, buffer.data() + done, 0, chunk));
    // Stops at the first non-zero word, so the rest of the buffer is left untransferred, and
    // returns that word.
    if (result != 0) return result;
    done += bytes;
    progress.update(done);
  }
  return 0;
}

void memRead(Session& session, const MemoryArguments& args, uint32_t address, uint32_t size) {
  std::vector<uint8_t> buffer(size);
  // After a failed transfer nothing is dumped or written; record has already failed the run.
  if (transfer(session, 0, address, buffer, args.chunk) != 0) return;
  if (args.file.empty()) {
    hexDump(session, address, buffer);
  } else if (!writeWholeFile(args.file, buffer.data(), buffer.size())) {
    session.problem("cannot write " + args.file);
    session.record("write " + args.file, 1);
  }
}

void memWrite(Session& session, const MemoryArguments& args, uint32_t address) {
  std::vector<uint8_t> buffer;
  // An unreadable or empty file fails the run with exit 1 before any call to the phone.
  if (!readWholeFile(args.file, buffer) || buffer.empty()) {
    session.problem("cannot read " + args.file + " (or it is empty)");
    session.record("read " + args.file, 1);
    return;
  }
  // The word is not checked here because record has already marked a failing run.
  transfer(session, 1, address, buffer, args.chunk);
}

void sectionRead(Session& session, uint8_t section, const std::string& file) {
  auto read = session.require<Dva1SectionTransferFn>("paramdata", "dva1_11ReadAdjustedParameters");
  auto locate =
      session.require<Dva1ReadSizeAndRamAddressFn>("paramdata", "dva1_01ReadSizeAndRamAddress");
  if (read == nullptr || locate == nullptr) return;
  // The read fills a buffer of the largest section size; the section's real size comes from the
  // second call below.
  std::vector<uint8_t> buffer(kMaxSectionBytes);
  // The read is one call, so the bar has a total of 1 and jumps from 0 to 100%.
  Progress progress("section " + std::to_string(section), 1);
  if (session.record("dva1_11ReadAdjustedParameters",
                     read(session.options().timeoutMs, buffer.data(), section)) != 0)
    return;
  progress.update(1);
  uint16_t size = 0;
  uint32_t address = 0;
  // Known from the read: asks the context, not the phone.
  if (session.record("dva1_01ReadSizeAndRamAddress",
                     locate(session.options().timeoutMs, section, &size, &address)) != 0)
    return;
  // Cuts the buffer to the reported size; the dump below uses offsets within the section, starting
  // at 0, not RAM addresses.
  buffer.resize(size);
  session.value("size", size);
  session.value("RAM address", hexWord(address));
  if (file.empty()) {
    hexDump(session, 0, buffer);
  } else if (!writeWholeFile(file, buffer.data(), buffer.size())) {
    session.problem("cannot write " + file);
    session.record("write " + file, 1);
  }
}

void sectionWrite(Session& session, uint8_t section, const std::string& file) {
  std::vector<uint8_t> buffer;
  // Anything under 8 bytes or over 0xFFFF bytes fails the run with exit 1 before the link is used.
  if (!readWholeFile(file, buffer) || buffer.size() < 8 || buffer.size() > kMaxSectionBytes) {
    session.problem("cannot read a section image from " + file +
                    " (8 to 65535 bytes, starting with the section header)");
    session.record("read " + file, 1);
    return;
  }
  // The phone's own size rules the transfer; never read past the image.
  buffer.resize(kMaxSectionBytes, 0);
  auto write =
      session.require<Dva1SectionTransferFn>("paramdata", "dva1_12WriteAdjustedParameters");
  if (write == nullptr) return;
  // The word is only recorded; a non-zero one fails the run.
  session.record("dva1_12WriteAdjustedParameters",
                 write(session.options().timeoutMs, buffer.data(), section));
}

// Accepts decimal or 0x text up to 0xFFFFFFFF; anything else, including a larger number, prints
// the reason on standard error and returns false.
bool number32(const std::string& text, const char* what, uint32_t& value) {
  uint64_t parsed = 0;
  if (!parseNumber(text, parsed) || parsed > 0xFFFFFFFFu) {
    std::cerr << "zortest: " << what << " \"" << text << "\" is not a 32-bit number\n";
    return false;
  }
  value = static_cast<uint32_t>(parsed);
  return true;
}

}  // namespace

void addMemoryCommands(CLI::App& app, const Command& command) {
  CLI::App* mem = app.add_subcommand("mem", "Phone memory through the test process");
  mem->require_subcommand(1);
  // A single MemoryArguments serves both subcommands, with chunk defaulting to 3000;
  // require_subcommand(1) means exactly one of them runs.
  auto args = std::make_shared<MemoryArguments>();

  CLI::App* read = mem->add_subcommand("read", "Read SIZE bytes at ADDRESS");
  read->add_option("ADDRESS", args->address, "Phone address (0x... or decimal)")->required();
  read->add_option("SIZE", args->size, "Bytes to read")->required();
  read->add_option("--out", args->file, "Write the bytes to this file (default: hex dump)");
  read->add_option("--chunk", args->chunk, "Bytes per message (default 3000)")
      ->check(CLI::Range(1u, kMaxChunk));
  read->callback([command, args] {
    uint32_t address = 0, size = 0;
    // A size of 0 is a usage error like an unparsable number, and the link is never opened.
    if (!number32(args->address, "address", address) || !number32(args->size, "size", size) ||
        size == 0) {
      command.exitCode = kExitUsage;
      return;
    }
    command.exitCode =
        runOnLink(command.options, [&](Session& s) { memRead(s, *args, address, size); });
  });

  CLI::App* write = mem->add_subcommand("write", "Write the bytes of FILE at ADDRESS");
  write->add_option("ADDRESS", args->address, "Phone address (0x... or decimal)")->required();
  write->add_option("FILE", args->file, "The bytes to write")->required();
  write->add_option("--chunk", args->chunk, "Bytes per message (default 3000)")
      ->check(CLI::Range(1u, kMaxChunk));
  write->callback([command, args] {
    uint32_t address = 0;
    if (!number32(args->address, "address", address)) {
      command.exitCode = kExitUsage;
      return;
    }
    command.exitCode = runOnLink(command.options, [&](Session& s) { memWrite(s, *args, address); });
  });
}

void addSectionCommands(CLI::App& app, const Command& command) {
  CLI::App* section = app.add_subcommand("section", "Calibration sections of the phone");
  section->require_subcommand(1);
  // The number and the file are shared by both section subcommands.
  auto number = std::make_shared<int>(0);
  auto file = std::make_shared<std::string>();
  // Section numbers run from 0 to kSectionCount - 1, checked at parse time.
  const auto range = CLI::Range(0, zor::framework::kSectionCount - 1);

  CLI::App* read = section->add_subcommand("read", "Read section N (RAM image refreshed first)");
  read->add_option("N", *number, "Section number 0-39")->required()->check(range);
  read->add_option("--out", *file, "Write the section image to this file (default: hex dump)");
  read->callback([command, number, file] {
    command.exitCode = runOnLink(
        command.options, [&](Session& s) { sectionRead(s, static_cast<uint8_t>(*number), *file); });
  });

  CLI::App* write = section->add_subcommand("write", "Write section N from FILE, then to flash");
  write->add_option("N", *number, "Section number 0-39")->required()->check(range);
  write->add_option("FILE", *file, "The section image")->required();
  write->callback([command, number, file] {
    command.exitCode = runOnLink(command.options, [&](Session& s) {
      sectionWrite(s, static_cast<uint8_t>(*number), *file);
    });
  });
}

}  // namespace zor::zortest
