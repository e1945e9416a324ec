#pragma once
// Whole-file replacement that readers never see half done.
#include <string>
#include <string_view>

namespace zor::platform {

// Replaces the file at `path` with `text`: a new hidden file
// ".<name>.XXXXXX" in the same folder, mode 0644, renamed over `path`. A
// reader, or a writer killed at any moment, leaves either the old file or the
// new one (a killed writer may leave its hidden temporary behind). The folder
// must exist. 0 or an errno value.
int replaceFileAtomically(const std::string& path, std::string_view text);

}  // namespace zor::platform
