#pragma once
// One zortest run: the global options, the framework started as a host
// starts it, the link on --port, and the report of every call's result word.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework_host.h"

namespace zor::zortest {

using framework::FrameworkHost;
using framework::StartFailure;

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // a call returned a non-zero word
inline constexpr int kExitUsage = 2;   // usage, or a framework that does not start

struct GlobalOptions {
  std::string port = "COM1";
  int linkType = 0;  // 0 serial, 1 USB
  uint32_t timeoutMs = 5000;
  bool json = false;
};

class Session {
 public:
  explicit Session(const GlobalOptions& options) : options_(options) {}
  ~Session();

  // Starts the framework; false (and the reason on standard error) when it
  // does not.
  bool startFramework();
  // Opens the link on the port; false when the open call failed (reported).
  bool openLink();

  FrameworkHost& host() { return host_; }
  // The address of `function` in `module`, or null after saying that this
  // station's module lacks it (exit code 2): an older or partial framework
  // ends the command with that text, never with a call through null.
  template <typename Fn>
  Fn require(const char* module, const char* function) {
    auto fn = host_.bind<Fn>(module, function);
    if (fn == nullptr)
      unavailable("this station's " + std::string(module) + ".so has no " + function);
    return fn;
  }
  const GlobalOptions& options() const { return options_; }

  // Keeps a call's result word; prints it at once unless --json.
  uint32_t record(const std::string& call, uint32_t result);
  // A value the command found, printed as "name: value" or kept for JSON.
  void value(const std::string& name, const nlohmann::json& shown);
  // Something the operator must read (standard error, and the JSON "error").
  void problem(const std::string& text);
  // The station cannot do what was asked (exit code 2).
  void unavailable(const std::string& text) {
    problem(text);
    unusable_ = true;
  }

  // Prints the JSON document when asked for; the exit code of the run.
  int finish();

 private:
  GlobalOptions options_;
  FrameworkHost host_;
  bool linkOpen_ = false;
  nlohmann::json calls_ = nlohmann::json::array();
  nlohmann::json values_ = nlohmann::json::object();
  std::vector<std::string> problems_;
  bool failed_ = false;
  bool unusable_ = false;
};

// "0x%08X".
std::string hexWord(uint32_t word);

// The program directory as the station defines it.
std::string stationDirectory();

}  // namespace zor::zortest
