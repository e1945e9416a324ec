#pragma once
// Starting a helper program and waiting for it to end.
#include <string>
#include <vector>

#include "zor/platform/deadline.h"

namespace zor::platform {

struct ProcessRun {
  bool started = false;  // false: the program could not be started
  int startError = 0;    // the system error code when not started
  bool ended = false;    // false: the deadline passed first (the program is then killed)
  int exitCode = -1;     // when it ended by exit; -1 when a signal ended it
};

// Starts `program` (a path) with `arguments` (argv[1...]), inheriting the
// standard streams and the environment, and waits for it until `deadline`.
// A program still running at the deadline is killed and reaped, so no child
// outlives the call.
ProcessRun runProcess(const std::string& program, const std::vector<std::string>& arguments,
                      Deadline deadline = Deadline::never());

}  // namespace zor::platform
