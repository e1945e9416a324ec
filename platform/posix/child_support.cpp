#include "child_support.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace zor::platform::detail {
namespace {

// Reaps `pid`; false when it has not ended yet (only with `block` false).
bool reap(pid_t pid, bool block, ProcessRun& run) {
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid, &status, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return false;
  run.ended = true;
  if (got == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return true;
}

}  // namespace

std::vector<char*> argumentVector(const std::string& program,
                                  const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

std::optional<ProcessRun> reapIfEnded(pid_t pid) {
  ProcessRun run;
  run.started = true;
  if (!reap(pid, false, run)) return std::nullopt;
  return run;
}

ProcessRun awaitChild(pid_t pid, Deadline deadline) {
  ProcessRun run;
  run.started = true;
  if (deadline.isNever()) {
    reap(pid, true, run);
    return run;
  }
  // No wait-with-timeout for children exists; poll with a short, growing
  // pause, which costs nothing next to a helper's own run time.
  auto pause = std::chrono::milliseconds(1);
  while (!reap(pid, false, run)) {
    if (deadline.expired()) {
      ::kill(pid, SIGKILL);
      reap(pid, true, run);
      run.ended = false;
      run.exitCode = -1;
      return run;
    }
    std::this_thread::sleep_for(std::min(pause, deadline.remaining()));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
  return run;
}

}  // namespace zor::platform::detail
