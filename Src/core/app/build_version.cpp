/*
 * Joins the program name, build version and revision into one line.
 */
#include "app/build_version.h"

namespace zor {

std::string versionLine(std::string_view program) {
  return std::string(program) + " " + buildVersion() + " (revision " + buildRevision() + ")";
}

}  // namespace zor
