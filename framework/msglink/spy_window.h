#pragma once
// The spy window of a handle (spy modes other than 2): the program
// msglinkspy, started beside the message link so that no host of the
// message link ever loads a GUI library.
#include <string>
#include <vector>

#include "context.h"

namespace zor::msglink {

// Starts the handle's window where a display exists and the program is
// found; without either, window mode shows nothing and the spy file is the
// record.
void spyWindowStart(Context& context);
// Called with the spy lock held. A window that has been closed, or that does
// not take its lines in a short time, is given up; the spy itself goes on.
void spyWindowAdd(Context& context, const std::vector<std::string>& lines);
// Closes the handle's window and waits briefly for its program to end.
void spyWindowStop(Context& context);

}  // namespace zor::msglink
