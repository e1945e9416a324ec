/*
 * Starts a program with posix_spawn and the current environment, returning the spawn error in
 * startError or else the child's run as collected by awaitChild before the deadline.
 */
#include <spawn.h>

#include "child_support.h"
#include "zor/platform/process.h"

extern char** environ;

namespace zor::platform {

ProcessRun runProcess(const std::string& program, const std::vector<std::string>& arguments,
                      Deadline deadline) {
  std::vector<char*> argv = detail::argumentVector(program, arguments);

  pid_t pid = 0;
  // posix_spawn does not search PATH, so program must be a path.
  const int error = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (error != 0) {
    ProcessRun run;
    run.startError = error;
    return run;
  }
  return detail::awaitChild(pid, deadline);
}

}  // namespace zor::platform
