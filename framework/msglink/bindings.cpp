/*
 * Writes trace log records through the loader's DllTraceLog exports. Each export is bound by name
 * at every call, and a record whose export cannot be bound is skipped.
 */
#include "bindings.h"

namespace zor::msglink {

namespace {
constexpr const char* kLoader = zor::framework::kModLoaderModuleName;

void traceTimeAndName(const char* function) {
  if (auto time = zor::framework::bindModuleMethod<DllTraceLogTimeFn>(kLoader, "DllTraceLogTime"))
    time(0, function);
  if (auto name = zor::framework::bindModuleMethod<DllTraceLogNameFn>(kLoader, "DllTraceLogName"))
    name(function);
}
}  // namespace

void traceEntry(const char* function) {
  traceTimeAndName(function);
  if (auto param =
          zor::framework::bindModuleMethod<DllTraceLogParamFn>(kLoader, "DllTraceLogParam"))
    param(0);
}

// Like traceEntry, except that the parameter call passes 1 with the type name, size and address of
// config instead of 0 alone.
void traceEntryWithConfig(const char* function, const st_hml_PublicContext& config) {
  traceTimeAndName(function);
  if (auto param =
          zor::framework::bindModuleMethod<DllTraceLogParamFn>(kLoader, "DllTraceLogParam"))
    param(1, "st_hml_PublicContext", static_cast<int32_t>(sizeof config),
          static_cast<const void*>(&config));
}

// Writes only the time record, with mode 1 against the mode 0 written on entry.
void traceExit(const char* function) {
  if (auto time = zor::framework::bindModuleMethod<DllTraceLogTimeFn>(kLoader, "DllTraceLogTime"))
    time(1, function);
}

}  // namespace zor::msglink
