#pragma once
// The data directory must take new files: a station that cannot write its
// settings or run log there would lose them without a word. One message says
// which directory it is and what the operator can do about it.
#include <optional>
#include <string>

#include "zor/platform/system.h"

namespace zor {

// The message for a directory in the state `check` describes, or nothing
// when files can be written there.
std::optional<std::string> dataDirectoryProblem(const std::string& directory,
                                                const platform::DirectoryCheck& check);

// The same for the data directory as the tools find it now.
std::optional<std::string> dataDirectoryProblem();

}  // namespace zor
