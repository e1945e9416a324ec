#pragma once
// Flushing a file system: the stand-in for flushing a volume's buffers.
#include <string>

namespace zor::platform {

// Writes out every buffered change of the file system that holds `path` (a
// file or a folder on it). 0 or an errno value.
int flushFileSystem(const std::string& path);

}  // namespace zor::platform
