#pragma once
// The spy: every block in both directions as hexadecimal text, in a spy file
// and/or a window.
#include "context.h"

namespace zor::msglink {

// Ends the spy window of a handle that is being released.
void stopSpyWindow(Context& context);

}  // namespace zor::msglink
