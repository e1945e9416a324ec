#pragma once
// Runs the project's programs as a station's scripts would: in a folder, with
// environment settings, output captured; or in the background until stopped.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>

namespace zor::test {

struct ProgramRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs `program arguments` in `folder` with `environment` ("NAME='value' ..."
// prefixed to the command) and waits for it. The output files go to `folder`.
ProgramRun runProgram(const std::string& folder, const std::string& environment,
                      const std::string& program, const std::string& arguments);

// A program running in the background, its output (both streams) in
// `outputFile`. stop() sends SIGTERM and waits; the destructor stops it.
class BackgroundProgram {
 public:
  BackgroundProgram(const std::string& folder, const std::string& environment,
                    const std::string& program, const std::string& arguments,
                    std::string outputFile);
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  // Waits up to `limit` until the output holds `text`.
  bool waitForOutput(const std::string& text,
                     std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  std::string output() const;
  // The exit status as the shell gives it (128 + signal when killed).
  int stop();

 private:
  pid_t pid_ = -1;
  std::string outputFile_;
};

// Waits up to `limit` for `condition()`, looking every 20 ms.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace zor::test
