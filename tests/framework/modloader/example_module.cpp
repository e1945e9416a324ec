// A small framework module for the loader's tests. Compiled into several
// libraries that differ in name and in what their Init answers. It records
// each frame call as "<module> <call>" lines in the file that
// ZOR_EXAMPLE_EVENTS names, and traces itself through the loader the way
// every test module does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "zor/framework/module_frame.h"

#ifndef EXAMPLE_MODULE_NAME
#error "EXAMPLE_MODULE_NAME must name the module"
#endif
#ifndef EXAMPLE_INIT_RESULT
#define EXAMPLE_INIT_RESULT 0
#endif

namespace {

void record(const char* call) {
  const char* path = std::getenv("ZOR_EXAMPLE_EVENTS");
  if (path == nullptr) return;
  if (std::FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%s %s\n", EXAMPLE_MODULE_NAME, call);
    std::fclose(file);
  }
}

int onInit() {
  record("Init");
  return EXAMPLE_INIT_RESULT;
}
void onClose() {
  record("Close");
}
int onCheckVersions() {
  record("CheckVersDll");
  return 0;
}
int onProcessInit() {
  record("DllProcessInit");
  return 0;
}

zor::framework::BoundMethod<DllTraceLogTimeFn> traceTime("modloader", "DllTraceLogTime");
zor::framework::BoundMethod<DllTraceLogNameFn> traceName("modloader", "DllTraceLogName");
zor::framework::BoundMethod<DllTraceLogParamFn> traceParam("modloader", "DllTraceLogParam");

}  // namespace

ZOR_MODULE_FRAME(EXAMPLE_MODULE_NAME, 3, 7,
                 (zor::framework::ModuleHooks{.init = &onInit,
                                              .close = &onClose,
                                              .checkVersions = &onCheckVersions,
                                              .processInit = &onProcessInit}))

// A traced export: entry time, name and parameter, then the stop time.
ZOR_MODULE_EXPORT int ExampleTracedCall(uint16_t value) {
  traceTime()(0, "ExampleTracedCall");
  traceName()("ExampleTracedCall");
  const unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8),
                                  static_cast<unsigned char>(value & 0xFF)};
  traceParam()(1, "u16", int32_t{2}, static_cast<const void*>(bytes));
  traceTime()(1, "ExampleTracedCall");
  return 0;
}
