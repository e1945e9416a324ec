// The frame of testcore.so.
#include "zor/framework/module_frame.h"
#include "zor/framework/testcore.h"

ZOR_MODULE_FRAME(zor::framework::kTestcoreModuleName, 1, 0, (zor::framework::ModuleHooks{}))
