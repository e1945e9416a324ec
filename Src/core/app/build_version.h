#pragma once
// What build a program is: the project's version and the source revision it
// was built from, for `--version` and the About box. The product's own
// version text (kProductVersionText) stays what the station always showed.
#include <string>
#include <string_view>

namespace zor {

// "1.1.1.02": the one project version of the build system.
const char* buildVersion();

// The git commit the build was made from ("3f9c2a1b0d", "-dirty" appended
// when the tree had changes), or "unknown" for a build outside git.
const char* buildRevision();

// "<program> <version> (revision <revision>)"
std::string versionLine(std::string_view program);

}  // namespace zor
