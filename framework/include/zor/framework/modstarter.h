#pragma once
// The C interface of modstarter.so, the start-up library through which the
// download tool reaches the phone test framework. The tool links none of the
// framework: it calls StartFramework once per worker when the worker is
// created, StopFramework once when it is destroyed, and reaches every
// framework function through the resolver held in FrameworkResolver.
//
// - StartFramework loads modloader.so of the programs directory and runs its
//   Init (every module of the mod files beside it). The framework is started
//   once per process: the first call starts it, later calls only count.
//   testmain's dv11_13InitVyrVar stays the caller's step.
// - StopFramework undoes one StartFramework; the last one closes the
//   framework. Both are safe to call from several threads at once.
// - FrameworkResolver(module, function) gives the address of `function`
//   exported by the framework module `module` ("msglink", "testmain",
//   "paramdata" ...), or null when the framework is not started, the module
//   is not loaded or does not export that name. Unlike the loader's
//   GetModuleMethod it never ends the process.
// - StartFramework returns 1 when the framework runs, 0 when it could not
//   start (the reason goes to standard error); a failed start counts all the
//   same, so every StartFramework is still paired with one StopFramework.
#include <stdint.h>

extern "C" {

typedef void* (*FrameworkResolverFn)(const char* module, const char* function);
typedef int (*StartFrameworkFn)(void);
typedef void (*StopFrameworkFn)(void);

}  // extern "C"

namespace zor::framework {

inline constexpr const char* kModStarterLibrary = "modstarter.so";
inline constexpr const char* kStartFrameworkName = "StartFramework";
inline constexpr const char* kStopFrameworkName = "StopFramework";
// An exported variable of type FrameworkResolverFn, not a function.
inline constexpr const char* kFrameworkResolverName = "FrameworkResolver";

}  // namespace zor::framework
