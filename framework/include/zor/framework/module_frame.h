#pragma once
// The frame of a framework module: the seven exports the loader calls, the
// module-side ModuleName check, and the stored GetModuleMethod through which
// the module binds every function of every other module.
//
// Use in exactly one source file of a module:
//
//   ZOR_MODULE_FRAME("msglink", 1, 0, (zor::framework::ModuleHooks{.init = &startLink}))
//
// and bind functions of other modules with
//
//   static zor::framework::BoundMethod<DllTraceLogNameFn> traceName("modloader",
//                                                                    "DllTraceLogName");
//   traceName()("HML3_6OpenComPort");
//
// Build the module with the CMake target zor_module_frame, which hides every
// symbol that the frame does not export.
#include <atomic>
#include <cstdint>
#include <cstring>

#include "zor/framework/modloader_api.h"

#define ZOR_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace zor::framework {

// Optional module behaviour behind the frame; a null hook means "nothing to
// do, success".
struct ModuleHooks {
  int (*init)() = nullptr;           // after the loader's address is stored
  void (*close)() = nullptr;         // loader Close
  int (*checkVersions)() = nullptr;  // CheckVersDll
  int (*processInit)() = nullptr;    // DllProcessInit
};

namespace detail {
// One per module library: the frame's exports are hidden-visibility inline
// state, so every module keeps its own.
inline std::atomic<GetModuleMethodFn> storedGetModuleMethod{nullptr};
}  // namespace detail

// The address the loader handed to Init, or null before Init.
inline GetModuleMethodFn moduleMethodResolver() {
  return detail::storedGetModuleMethod.load(std::memory_order_acquire);
}

// Binds `function` of `module` through the stored resolver. Null before Init;
// a binding the loader cannot make ends the process (see GetModuleMethodFn).
template <typename Fn>
Fn bindModuleMethod(const char* module, const char* function) {
  GetModuleMethodFn resolve = moduleMethodResolver();
  if (resolve == nullptr) return nullptr;
  return reinterpret_cast<Fn>(resolve(module, function));
}

// A binding made on first use and kept; safe to use from several threads
// (a race binds twice, to the same address).
template <typename Fn>
class BoundMethod {
 public:
  constexpr BoundMethod(const char* module, const char* function)
      : module_(module), function_(function) {}

  // The bound function, or null while the module has not been initialised.
  Fn operator()() {
    Fn fn = cached_.load(std::memory_order_acquire);
    if (fn == nullptr) {
      fn = bindModuleMethod<Fn>(module_, function_);
      if (fn != nullptr) cached_.store(fn, std::memory_order_release);
    }
    return fn;
  }

 private:
  const char* module_;
  const char* function_;
  std::atomic<Fn> cached_{nullptr};
};

// ModuleName's contract: write `name` only when the text that the loader put
// into the buffer (the library's file name, "<name>.so") is at least as long
// as the name, so a module never writes past what the caller filled.
inline int writeModuleName(char* buffer, const char* name) {
  if (buffer == nullptr || name == nullptr) return 1;
  const size_t nameLength = std::strlen(name);
  if (::strnlen(buffer, kModLoaderLibraryNameBytes) < nameLength) return 1;
  std::memcpy(buffer, name, nameLength + 1);
  return 0;
}

}  // namespace zor::framework

// Defines the seven frame exports of a module. `hooks` is a
// zor::framework::ModuleHooks value (parenthesise a designated initialiser).
#define ZOR_MODULE_FRAME(moduleName, version, revision, hooks)                                 \
  namespace {                                                                                  \
  constexpr ::zor::framework::ModuleHooks zorModuleHooks = hooks;                              \
  }                                                                                            \
  ZOR_MODULE_EXPORT int ModuleName(char* buffer) {                                             \
    return ::zor::framework::writeModuleName(buffer, moduleName);                              \
  }                                                                                            \
  ZOR_MODULE_EXPORT uint32_t Version(void) {                                                   \
    return (version);                                                                          \
  }                                                                                            \
  ZOR_MODULE_EXPORT uint32_t Revision(void) {                                                  \
    return (revision);                                                                         \
  }                                                                                            \
  ZOR_MODULE_EXPORT int Init(GetModuleMethodFn getModuleMethod) {                              \
    ::zor::framework::detail::storedGetModuleMethod.store(getModuleMethod,                     \
                                                          std::memory_order_release);          \
    return zorModuleHooks.init != nullptr ? zorModuleHooks.init() : 0;                         \
  }                                                                                            \
  ZOR_MODULE_EXPORT int Close(void) {                                                          \
    if (zorModuleHooks.close != nullptr) zorModuleHooks.close();                               \
    ::zor::framework::detail::storedGetModuleMethod.store(nullptr, std::memory_order_release); \
    return 0;                                                                                  \
  }                                                                                            \
  ZOR_MODULE_EXPORT int CheckVersDll(void) {                                                   \
    return zorModuleHooks.checkVersions != nullptr ? zorModuleHooks.checkVersions() : 0;       \
  }                                                                                            \
  ZOR_MODULE_EXPORT int DllProcessInit(void) {                                                 \
    return zorModuleHooks.processInit != nullptr ? zorModuleHooks.processInit() : 0;           \
  }
