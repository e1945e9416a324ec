#pragma once
// The function trace: one line per GetModuleMethod call while it is on, in
// "ModLoaderFunctionTrace_<pid>.txt" of the mod file directory.
#include <atomic>
#include <mutex>
#include <string>

namespace zor::modloader {

class FunctionTrace {
 public:
  // Starts a session in `path` (banner carrying `text`, may be null).
  void start(std::string path, const char* text);
  // Turns the trace off; a non-null `text` closes the session with it.
  void stop(const char* text);
  bool isOn() const { return on_.load(); }

  // "<date> -> ModueName: <module>    Function name : <function>\n"
  void write(const char* module, const char* function);

 private:
  std::mutex mutex_;
  std::string path_;
  std::atomic<bool> on_{false};
};

}  // namespace zor::modloader
