#include "BatchMerge.h"

#include <cstdio>

namespace zor::gui {

int runBatchMerge(const std::string& commandLine) {
  std::fprintf(stderr, "ZOR: merging from the command line is not available yet (%s)\n",
               commandLine.c_str());
  return 0;
}

std::string joinedCommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

}  // namespace zor::gui
