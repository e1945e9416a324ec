// msglink.so: the module frame. Close ends the extraction threads and frees
// their lists.
#include "extraction.h"
#include "zor/framework/module_frame.h"

namespace {
void closeModule() {
  zor::msglink::stopAllExtractions();
}
}  // namespace

ZOR_MODULE_FRAME("msglink", 1, 5, (zor::framework::ModuleHooks{.close = &closeModule}))
