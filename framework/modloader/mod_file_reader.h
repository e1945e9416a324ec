#pragma once
// Reading one mod file: a text file listing one library file name a line.
// A line is skipped when it is empty, holds only spaces, or starts (after
// spaces) with "#" or "//". Otherwise the leading spaces go, the line ends at
// its first form feed, and the rest - trailing blanks and tabs included - is
// the library's file name.
#include <cstdio>
#include <string>
#include <vector>

namespace zor::modloader {

struct ModFileLine {
  int lineNumber = 0;  // 1-based
  std::string name;
  // The name does not fit the 514-byte library name field; `name` then
  // holds only its beginning.
  bool tooLong = false;
};

// The significant lines of `file`, read from where it stands to its end.
// A file written with "\r\n" line ends reads like one with "\n".
std::vector<ModFileLine> readModFileLines(std::FILE* file);

}  // namespace zor::modloader
