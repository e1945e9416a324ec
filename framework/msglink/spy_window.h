#pragma once
// The spy window of a handle (spy modes other than 2).
#include <string>
#include <vector>

#include "context.h"

namespace zor::msglink {

void spyWindowStart(Context& context);
void spyWindowAdd(Context& context, const std::vector<std::string>& lines);
void spyWindowStop(Context& context);
// Ends the window plugin's own GUI thread, if it runs one (module Close).
void spyWindowShutdown();

}  // namespace zor::msglink
