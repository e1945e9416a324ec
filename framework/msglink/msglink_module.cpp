// msglink.so: the module frame. Close ends the extraction threads, frees
// their lists and ends the spy window's GUI thread.
#include "extraction.h"
#include "spy_window.h"
#include "zor/framework/module_frame.h"

namespace {
void closeModule() {
  zor::msglink::stopAllExtractions();
  zor::msglink::spyWindowShutdown();
}
}  // namespace

ZOR_MODULE_FRAME("msglink", 1, 5, (zor::framework::ModuleHooks{.close = &closeModule}))
