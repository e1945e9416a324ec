#pragma once
// Calls into other modules. Every call into a link driver or the trace log
// is bound through the loader at the moment of the call, by module name and
// export name: the message link never loads a library itself.
#include <cstdint>

#include "context.h"
#include "zor/framework/module_frame.h"

namespace zor::msglink {

// The export `function` of the handle's link driver, or null before the
// module was initialised (a driver the loader cannot bind ends the process).
template <typename Fn>
Fn driverFunction(const char* driverName, const char* function) {
  return zor::framework::bindModuleMethod<Fn>(driverName, function);
}
template <typename Fn>
Fn driverFunction(const Context& context, const char* function) {
  return driverFunction<Fn>(context.driverName, function);
}

// Trace log entries of the traced exports: on entry (time, name and the
// parameters) and before they return.
void traceEntry(const char* function);
void traceEntryWithConfig(const char* function, const st_hml_PublicContext& config);
void traceExit(const char* function);

// Composite result 0x02GGFFCC.
constexpr uint32_t linkCode(uint32_t group, uint32_t function, uint32_t cause) {
  return 0x02000000u | group << 16 | function << 8 | cause;
}

}  // namespace zor::msglink
