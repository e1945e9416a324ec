#pragma once
// Starting and waiting for a child, shared by the platform's process helpers.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "zor/platform/deadline.h"
#include "zor/platform/process.h"

namespace zor::platform::detail {

// The argv of `program` with `arguments`, null-terminated; it points into
// both, which must outlive it.
std::vector<char*> argumentVector(const std::string& program,
                                  const std::vector<std::string>& arguments);

// Waits for `pid` to end until `deadline` and reaps it; a child still
// running then is killed and reaped, and the result says ended = false.
ProcessRun awaitChild(pid_t pid, Deadline deadline);
// Reaps `pid` if it has ended, without waiting; nothing when it runs on.
std::optional<ProcessRun> reapIfEnded(pid_t pid);

}  // namespace zor::platform::detail
