// phonesim: simulated phones on pseudo-terminals registered in the serial
// device map, for demonstrations and trials of the station without hardware.
//
//   phonesim --phones 4 --mode com+usb --record DIR     serve phones until stopped
//   phonesim --make-image FILE [--platform N]           write a sample merged image
//   phonesim --test-process [--phones N] [--test-port-base 50] [--usb] [fault knobs]
//                                                       phones running their test process
//   phonesim ... --devices DIR                          ports described as USB devices
//                                                       in DIR for zor-devmap to name
//   phonesim --platform 0 --mode usb [NV knobs]         NXP5209 phones with NV data:
//                                                       production text, NV blocks and
//                                                       the sections behind a wake-up
//
// Prints "ready" once every phone's first port is plugged; on SIGINT or
// SIGTERM unplugs everything and writes what each phone received into DIR.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>

#include "app/build_version.h"
#include "sample_image.h"
#include "simulated_phone.h"
#include "test_process_phone.h"

namespace {

// Set only by the signal handlers installed in waitForStop and polled there, so sig_atomic_t and
// volatile keep the write and the read well defined.
volatile std::sig_atomic_t stopRequested = 0;

struct Options {
  int phones = 1;
  // Stores the integer from the `modes` map in main: usb 0, com+usb 1, usb+usb 2.
  int mode = 1;
  // Platform 0 is what turns on the NV side and the boot-ROM wake-up handling in `serve`.
  int platform = 2;
  // Phone n takes bootPorts[n-1]. Phones beyond the list fall back to COM(2+n).
  std::vector<std::string> bootPorts;
  // Phone n's USB loader port is COM(usbBase + n - 1), so the defaults give COM40, COM41 and so
  // on.
  int usbBase = 40;
  int firstUsbBase = 30;
  std::string recordDir;
  std::string makeImage;
  std::string deviceFolder;
  uint32_t imageKiB = 1024;
  // These three lists hold 1-based phone numbers, matched with `listed`.
  std::vector<int> neverReappear;
  std::vector<int> unplugMidway;
  std::vector<int> modemFailure;
  // Left empty unless the option is given, and then passed on as removeAfterDone.
  std::optional<int> removeAfterMs;
  bool testProcess = false;
  bool testProcessOnUsb = false;
  int testPortBase = 50;
  zor::sim::TestProcessConfig process;
  zor::sim::TestProcessFaults faults;
  int answerDelayMs = 0;
  std::string definitionsDir;
  // NXP5209 phones' NV data.
  std::string productionText = zor::sim::PhoneNvConfig{}.productionText;
  std::string productDigits = zor::sim::PhoneNvConfig{}.productDigits;
  // Parsed per phone in nvConfigOf, for example "2:digits:invalid".
  std::vector<std::string> nvBlocks;  // PHONE:BLOCK:STATE
  std::vector<int> neverWakes;
  std::string calibrationDir;
};

void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  // Truncates, so a later write to the same path replaces the earlier contents.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

bool listed(const std::vector<int>& phones, int n) {
  return std::find(phones.begin(), phones.end(), n) != phones.end();
}

// One folder a phone: boot-<command>.bin, entry-<type>.bin and summary.txt.
void record(const std::filesystem::path& dir, int n, const zor::sim::SimulatedPhone& phone) {
  // Each phone n gets DIR/phone<n>. The files inside are named only by command, type or section
  // number.
  const auto folder = dir / ("phone" + std::to_string(n));
  std::filesystem::create_directories(folder);
  std::ofstream summary(folder / "summary.txt");
  // bootRecord is read after the phones are stopped, so it holds the final state of the boot side.
  const zor::sim::BootRom boot = phone.bootRecord();
  for (const auto& entry : boot.entries()) {
    // The file name depends only on the command, so a second entry with the same command replaces
    // the earlier file. Both still get a summary line.
    writeBytes(folder / ("boot-" + std::to_string(entry.command) + ".bin"), entry.data);
    summary << "boot " << int(entry.command) << " bytes " << entry.data.size()
            << (entry.complete ? " complete" : " incomplete") << '\n';
  }
  // This line appears only when a complete USB-loader entry with data exists.
  if (auto port = boot.portByte()) summary << "port byte " << int(*port) << '\n';
  if (auto usb = phone.usbRecord()) {
    for (const auto& entry : usb->entries()) {
      writeBytes(folder / ("entry-" + std::to_string(entry.type) + ".bin"), entry.data);
      summary << "entry " << int(entry.type) << " bytes " << entry.data.size()
              << (entry.complete() ? " complete" : " incomplete") << '\n';
    }
    // The answer is "yes" as soon as endOfImageCounts holds any element.
    summary << "end of image " << (usb->endOfImageCounts().empty() ? "no" : "yes") << '\n';
    if (!usb->bootRomCommands().empty()) {
      summary << "boot rom commands";
      for (uint8_t command : usb->bootRomCommands()) summary << ' ' << int(command);
      summary << '\n';
    }
  }
  // What the phone keeps in its NV sections now, for a check against what it
  // started with.
  for (const auto& [number, bytes] : phone.nvSections()) {
    writeBytes(folder / ("section-" + std::to_string(number) + ".bin"), bytes);
    summary << "section " << int(number) << " bytes " << bytes.size() << '\n';
  }
}

// The NV side of phone n (1-based): its knobs and the calibration it starts
// with (DIR/phone<n>/section-<s>.bin, else DIR/section-<s>.bin).
std::optional<zor::sim::Nxp5209NvConfig> nvConfigOf(const Options& options, int n,
                                                    std::string& error) {
  zor::sim::Nxp5209NvConfig config;
  config.definitionsDir = options.definitionsDir;
  config.nv.productionText = options.productionText;
  config.nv.productDigits = options.productDigits;
  // Phone 1 gets seed 0 and phone 2 seed 1, so each phone's NV data is seeded differently.
  config.nv.seed = static_cast<uint8_t>(n - 1);
  const std::map<std::string, zor::sim::NvBlockState> states{
      {"valid", zor::sim::NvBlockState::kValid},
      {"invalid", zor::sim::NvBlockState::kInvalid},
      {"missing", zor::sim::NvBlockState::kMissing}};
  for (const std::string& knob : options.nvBlocks) {
    // For "2:digits:invalid", first is 1 and second is 8, so the block is "digits" and the state
    // is "invalid". With no colon, both are npos, the whole knob becomes the block name, and it is
    // rejected.
    const size_t first = knob.find(':');
    const size_t second = knob.find(':', first == std::string::npos ? first : first + 1);
    const std::string block = knob.substr(first + 1, second - first - 1);
    const auto state =
        second == std::string::npos ? states.end() : states.find(knob.substr(second + 1));
    zor::sim::NvBlockState* target = block == "section0"    ? &config.nv.section0Blocks
                                     : block == "digits"    ? &config.nv.productDigitsBlock
                                     : block == "section19" ? &config.nv.section19Block
                                                            : nullptr;
    // Every knob is checked for each phone, so a malformed knob meant for one phone fails the
    // configuration of all of them.
    if (target == nullptr || state == states.end()) {
      error = "--nv-block " + knob +
              ": expected PHONE:section0|digits|section19:" + "valid|invalid|missing";
      return std::nullopt;
    }
    // The phone is matched by exact text, so "02:..." never applies to phone 2.
    if (knob.substr(0, first) == std::to_string(n)) *target = state->second;
  }
  if (!options.calibrationDir.empty()) {
    const std::filesystem::path dir(options.calibrationDir);
    // For sections 0, 18 and 19, DIR/phone<n>/section-<s>.bin is tried first, then
    // DIR/section-<s>.bin. The first file that opens supplies the whole section. When neither
    // exists, the section stays out of startSections.
    for (uint8_t section : {0, 18, 19}) {
      const std::string name = "section-" + std::to_string(section) + ".bin";
      for (const auto& path : {dir / ("phone" + std::to_string(n)) / name, dir / name}) {
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        config.startSections[section] =
            std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
        break;
      }
    }
  }
  return config;
}

void waitForStop() {
  // Lambdas without captures convert to plain function pointers, and the handlers only set the
  // flag. The loop below notices it within about 50 ms.
  std::signal(SIGINT, [](int) { stopRequested = 1; });
  std::signal(SIGTERM, [](int) { stopRequested = 1; });
  while (stopRequested == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Phones whose test process answers on COM<base>, COM<base+1> ...
int serveTestProcesses(const Options& options) {
  std::vector<std::unique_ptr<zor::sim::TestProcessPhone>> phones;
  for (int n = 0; n < options.phones; ++n) {
    zor::sim::TestProcessPhoneConfig config;
    // Phone n (0-based) answers on COM(testPortBase + n), so the default base 50 gives COM50,
    // COM51 and so on.
    config.portName = "COM" + std::to_string(options.testPortBase + n);
    // On USB the phone's test port carries the device name the USB link
    // driver looks for.
    if (options.testProcessOnUsb) config.deviceName = "\\Device\\psdfvyr" + std::to_string(n);
    config.process = options.process;
    config.definitionsDir = options.definitionsDir;
    config.faults = options.faults;
    // The delay in milliseconds from the command line replaces whatever answerDelay `faults`
    // carried.
    config.faults.answerDelay = std::chrono::milliseconds(options.answerDelayMs);
    phones.push_back(std::make_unique<zor::sim::TestProcessPhone>(config));
    // ENOENT is reported as missing definition files. The directory shown is --definitions if
    // given, otherwise stationDefinitionsDirectory(). Any other error is shown by its strerror
    // text.
    if (int error = phones.back()->start(); error != 0) {
      std::cerr << "phonesim: test phone " << n + 1 << " cannot start: "
                << (error == ENOENT
                        ? "no definition files in " + (options.definitionsDir.empty()
                                                           ? zor::sim::stationDefinitionsDirectory()
                                                           : options.definitionsDir)
                        : std::strerror(error))
                << '\n';
      return 1;
    }
  }
  // "ready" is printed only after every phone started. The first failure returns 1 before this
  // line.
  std::cout << "ready" << std::endl;
  waitForStop();
  for (auto& phone : phones) phone->stop();
  return 0;
}

int serve(const Options& options) {
  if (!options.deviceFolder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.deviceFolder, ec);
  }
  // The recipe carries only the platform here. It is used just to compute the version written into
  // each phone's loader.
  const zor::sim::SampleImageRecipe recipe{.platform = options.platform};
  std::vector<std::unique_ptr<zor::sim::SimulatedPhone>> phones;
  for (int n = 0; n < options.phones; ++n) {
    zor::sim::SimulatedPhoneConfig config;
    config.mode = options.mode;
    // With --boot-ports a,b and three phones, phones 1 and 2 use a and b, and phone 3 falls back
    // to COM5.
    config.bootPort = n < static_cast<int>(options.bootPorts.size())
                          ? options.bootPorts[static_cast<size_t>(n)]
                          : "COM" + std::to_string(3 + n);
    config.firstUsbPort = "COM" + std::to_string(options.firstUsbBase + n);
    config.usbPort = "COM" + std::to_string(options.usbBase + n);
    config.deviceFolder = options.deviceFolder;
    // The socket number is the 1-based phone number, matching the bench layout of sockets 1.n and
    // 2.n.
    config.socket = n + 1;
    config.modem.loader.nxp5209BootRom = options.platform == 0;
    const auto version = zor::sim::sampleImageVersion(recipe);
    std::copy(version.begin(), version.end(), config.modem.loader.version.begin());
    config.neverReappears = listed(options.neverReappear, n + 1);
    // Only the phones listed here get this unplug fault; the others keep its default.
    if (listed(options.unplugMidway, n + 1)) config.modem.faults.unplugAt = 200;
    if (listed(options.modemFailure, n + 1)) config.modem.loader.modemProgress = {0x20, 0x30, 0x10};
    if (options.removeAfterMs)
      config.removeAfterDone = std::chrono::milliseconds(*options.removeAfterMs);
    // NV settings exist only for platform 0. A malformed --nv-block ends the run with exit code 2,
    // while a phone that cannot start gives 1.
    if (options.platform == 0) {
      std::string problem;
      config.nv = nvConfigOf(options, n + 1, problem);
      if (!config.nv) {
        std::cerr << "phonesim: " << problem << '\n';
        return 2;
      }
      // Phones listed in --never-wakes get answerWake false, so they never answer the wake-up.
      config.modem.loader.bootRom.answerWake = !listed(options.neverWakes, n + 1);
    }
    phones.push_back(std::make_unique<zor::sim::SimulatedPhone>(config));
    if (int error = phones.back()->start(); error != 0) {
      std::cerr << "phonesim: phone " << n + 1 << " cannot start: "
                << (error == ENOENT ? "no definition files for its NV side in " +
                                          (options.definitionsDir.empty()
                                               ? zor::sim::stationDefinitionsDirectory()
                                               : options.definitionsDir)
                                    : std::string("cannot plug its port: ") + std::strerror(error))
                << '\n';
      return 1;
    }
  }
  std::cout << "ready" << std::endl;
  waitForStop();
  for (auto& phone : phones) phone->stop();
  // Recording happens after every phone was stopped, so each record shows everything the phone
  // received.
  if (!options.recordDir.empty()) {
    for (size_t n = 0; n < phones.size(); ++n)
      record(options.recordDir, static_cast<int>(n + 1), *phones[n]);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Simulated phones on pseudo-terminals, registered in the serial device map"};
  app.set_version_flag("--version", zor::versionLine("phonesim"));
  Options options;
  // CheckedTransformer maps the mode name to its integer without regard to case, so "USB+USB"
  // gives 2. Any other name is rejected while parsing.
  const std::map<std::string, int> modes{{"usb", 0}, {"com+usb", 1}, {"usb+usb", 2}};
  app.add_option("--phones", options.phones, "How many phones (1-10)")->check(CLI::Range(1, 10));
  app.add_option("--mode", options.mode, "Download mode the phones are attached for")
      ->transform(CLI::CheckedTransformer(modes, CLI::ignore_case));
  app.add_option("--platform", options.platform, "Platform 0-4 (0: NXP5209 boot ROM)")
      ->check(CLI::Range(0, 4));
  app.add_option("--boot-ports", options.bootPorts, "Serial ports in COM+USB (default COM3...)")
      ->delimiter(',');
  app.add_option("--usb-base", options.usbBase, "First USB port number of the USB loaders");
  app.add_option("--first-usb-base", options.firstUsbBase, "First boot-ROM USB port (USB+USB)");
  app.add_option("--record", options.recordDir, "Write what each phone received here at exit");
  app.add_option("--devices", options.deviceFolder,
                 "Describe the ports as USB devices in this folder for zor-devmap instead of "
                 "listing them in the map");
  app.add_option("--make-image", options.makeImage, "Write a sample merged image and exit");
  app.add_option("--image-kib", options.imageKiB, "Size scale of the sample image in KiB");
  app.add_option("--never-reappear", options.neverReappear, "Phones (1-based) lost after boot")
      ->delimiter(',');
  app.add_option("--unplug-midway", options.unplugMidway, "Phones unplugged mid-transfer")
      ->delimiter(',');
  app.add_option("--modem-failure", options.modemFailure, "Phones whose modem side fails (0x10)")
      ->delimiter(',');
  app.add_option("--remove-after-ms", options.removeAfterMs,
                 "Take each phone away this long after its download ended");
  app.add_flag("--test-process", options.testProcess,
               "Serve phones running their test process (message link) instead");
  app.add_option("--test-port-base", options.testPortBase, "Port number of the first test phone");
  app.add_option("--definitions", options.definitionsDir,
                 "Folder of symbol.def and symbol.top (default: config/interdep of the program)");
  app.add_flag("--usb", options.testProcessOnUsb,
               "Test processes show their port as the USB test port (\\Device\\psdfvyr<n>)");
  app.add_flag("--old-background-loop", options.process.oldBackgroundLoop,
               "Send the older background-loop structure");
  app.add_flag("--corrupt-checksum", options.faults.corruptChecksum,
               "Every frame's checksum wrong");
  app.add_option("--split-blocks", options.faults.splitBlockBytes,
                 "Send frames in blocks of N bytes");
  app.add_flag("--merge", options.faults.mergeWithBackgroundLoop,
               "Send each answer in one block with a background-loop frame");
  app.add_flag("--silent", options.faults.silent, "Answer nothing");
  app.add_option("--answer-delay-ms", options.answerDelayMs, "Wait this long before answering");
  app.add_flag("--wrong-echo", options.process.wrongEcho, "Echo the ping with another value");
  app.add_option("--unplug-after", options.faults.unplugAfterAnswers,
                 "Vanish halfway through the answer after N answers");
  app.add_option("--production-text", options.productionText,
                 "NXP5209 phones' production text (names their backup folder)");
  app.add_option("--product-digits", options.productDigits,
                 "NXP5209 phones' 14 product digits (block 0x89800)")
      ->check([](const std::string& digits) {
        return digits.size() == zor::sim::kProductDigits &&
                       std::all_of(digits.begin(), digits.end(),
                                   [](char c) { return c >= '0' && c <= '9'; })
                   ? std::string()
                   : std::string("14 digits expected");
      });
  app.add_option("--nv-block", options.nvBlocks,
                 "PHONE:section0|digits|section19:valid|invalid|missing, an NV block of a phone")
      ->delimiter(',');
  app.add_option("--never-wakes", options.neverWakes,
                 "NXP5209 phones (1-based) that never answer the wake-up")
      ->delimiter(',');
  app.add_option("--calibration", options.calibrationDir,
                 "Folder of section-<n>.bin (or phone<k>/section-<n>.bin) the NXP5209 phones "
                 "start with");
  CLI11_PARSE(app, argc, argv);
  // --test-process wins over --make-image and over serving simulated phones.
  if (options.testProcess) return serveTestProcesses(options);

  if (!options.makeImage.empty()) {
    zor::sim::SampleImageRecipe recipe{
        .platform = options.platform, .bootPart = options.mode != 0, .scaleKiB = options.imageKiB};
    if (!zor::sim::writeSampleImage(options.makeImage, recipe)) {
      std::cerr << "phonesim: cannot write " << options.makeImage << '\n';
      return 1;
    }
    return 0;
  }
  // Reached only when neither --test-process nor --make-image was given.
  return serve(options);
}
