/*
 * Takes one run from framework start to exit code: startFramework, then openLink, then require,
 * record and value calls, then finish. record keeps every result word, marks the run failed on a
 * non-zero one and adds a hint chosen by its low byte; unavailable marks the run unusable. finish
 * turns those flags into 2, 1 or 0 and, with --json, prints everything kept as one document;
 * without it, calls and values are printed as they arrive. The destructor closes the link once
 * openLink has reached the open call.
 */
#include "session.h"

#include <cstdio>
#include <iostream>

#include "zor/framework/msglink.h"
#include "zor/platform/system.h"

namespace zor::zortest {
namespace {

// The third argument of HML3_6OpenComPort, passed on every open.
constexpr uint32_t kLinkModeVyr = 1;

// What a failing word most likely means, for the operator.
// `where` names the phone's end of the link: a COM port, or the USB test port.
std::string hintFor(uint32_t result, const std::string& where) {
  // Only the low byte picks the hint, so a word with HML_TIMEOUT in its low byte gets the time-out
  // text whatever its upper bytes hold; other codes give an empty hint and record adds no problem.
  switch (result & 0xFF) {
    case HML_TIMEOUT:
      return "no answer in time: is a phone with its test process on " + where + "?";
    case HML_SEND_REFUSED:
      return "the link could not send: is a phone with its test process on " + where +
             "? (zorcli ports lists the serial device map)";
    case HML_CHECKSUM_ERROR:
      return "a frame arrived damaged (checksum): check the cable and the port's speed";
    case HML_CAUSE_INVALID_HANDLE:
      return "no link is open";
    default:
      return "";
  }
}

}  // namespace

std::string hexWord(uint32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", word);
  return text;
}

std::string stationDirectory() {
  return platform::programsDirectory();
}

Session::~Session() {
  if (linkOpen_) {
    // Close is bound when the session is destroyed; if msglink lacks it, nothing is closed.
    if (auto close = host_.bind<HML3_1CloseFn>("msglink", "HML3_1Close")) close();
  }
}

bool Session::startFramework() {
  StartFailure failure;
  if (host_.start(stationDirectory(), failure)) return true;
  unavailable(failure.message);
  return false;
}

bool Session::openLink() {
  const st_hml_PortName port = hmlPortName(options_.port);
  // Rejects a name that leaves no room for the terminator in port.name, so a truncated name is
  // never opened.
  if (options_.port.size() >= sizeof port.name) {
    unavailable("the port name \"" + options_.port + "\" is longer than " +
                std::to_string(sizeof port.name - 1) +
                " characters: use its name (COM5), not a path");
    return false;
  }
  // The link binds its driver through the loader, which ends the process
  // for a driver that is not loaded: say so first.
  const char* driver = options_.linkType == 1 ? "usbpipe" : "seriallink";
  // Looked up through method rather than require, so a missing driver is reported by name, with
  // exit code 2, before the loader could end the process.
  if (host_.method(driver, "Create") == nullptr) {
    unavailable(std::string("the link driver ") + driver + ".so is not installed in " +
                host_.directory() + " (or in no mod file)");
    return false;
  }
  auto open = require<HML3_6OpenComPortFn>("msglink", "HML3_6OpenComPort");
  if (open == nullptr) return false;
  const uint32_t result = record(
      "HML3_6OpenComPort", open(port, static_cast<uint32_t>(options_.linkType), kLinkModeVyr));
  linkOpen_ = true;  // a refused open still leaves a handle to close
  if (result != 0) {
    problem("no link on " + options_.port +
            ": the port is not in the serial device map, is taken, or cannot be opened "
            "(zorcli ports lists the map)");
    return false;
  }
  return true;
}

uint32_t Session::record(const std::string& call, uint32_t result) {
  calls_.push_back({{"call", call}, {"result", hexWord(result)}});
  // endl flushes each line so that it shows before the next exchange, which may wait up to the
  // time-out.
  if (!options_.json) std::cout << call << ' ' << hexWord(result) << std::endl;
  if (result != 0) {
    failed_ = true;
    const std::string where = options_.linkType == 1
                                  ? "the USB test port (a \\Device\\psdfvyr line of the map)"
                                  : options_.port;
    // The hint is reported after the result line, which has already been printed.
    if (const std::string hint = hintFor(result, where); !hint.empty()) problem(hint);
  }
  return result;
}

void Session::value(const std::string& name, const nlohmann::json& shown) {
  // A repeated name overwrites the earlier JSON value, while text mode prints both.
  values_[name] = shown;
  if (options_.json) return;
  if (shown.is_array()) {
    // A list (a module's exports): one entry a line under its name.
    std::cout << name << ":\n";
    for (const auto& entry : shown)
      std::cout << "  " << (entry.is_string() ? entry.get<std::string>() : entry.dump()) << '\n';
    std::cout.flush();
    return;
  }
  std::cout << name << ": " << (shown.is_string() ? shown.get<std::string>() : shown.dump())
            << std::endl;
}

void Session::problem(const std::string& text) {
  problems_.push_back(text);
  std::cerr << "zortest: " << text << std::endl;
}

int Session::finish() {
  // Unusable wins over failed, so a run with both flags exits 2.
  const int code = unusable_ ? kExitUsage : failed_ ? kExitFailed : kExitOk;
  if (options_.json) {
    nlohmann::json document{{"calls", calls_}, {"values", values_}, {"exit", code}};
    // The "errors" key appears only when at least one problem was reported.
    if (!problems_.empty()) document["errors"] = problems_;
    std::cout << document.dump(2) << std::endl;
  }
  return code;
}

}  // namespace zor::zortest
