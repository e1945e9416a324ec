#include "spy_window.h"

namespace zor::msglink {

// The station runs the message link headless: there is no window to show,
// so window mode keeps nothing and the spy file is the record (see
// docs/framework.md).
void spyWindowStart(Context&) {}
void spyWindowAdd(Context&, const std::vector<std::string>&) {}
void spyWindowStop(Context&) {}

}  // namespace zor::msglink
