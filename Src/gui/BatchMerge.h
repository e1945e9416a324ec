#pragma once
// The batch command line of ZOR: one merge, no window, no display needed.
#include <string>

namespace zor::gui {

// Runs the merge the command line describes; returns the process exit code.
int runBatchMerge(const std::string& commandLine);

// The program's arguments after its name, joined by single spaces, the way
// the command line reaches the merge.
std::string joinedCommandLine(int argc, char** argv);

}  // namespace zor::gui
