// modstarter.so: one framework per process, however many workers ask for it.
// The first StartFramework loads the loader of the programs directory and
// starts every module of its mod files; the last StopFramework closes them.
// The resolver checks a function against the module's exports before it asks
// the loader, whose GetModuleMethod would end the process on a missing one.
#include <cstdio>
#include <memory>
#include <mutex>

#include "framework_host.h"
#include "zor/framework/modstarter.h"
#include "zor/platform/system.h"

#define MODSTARTER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex startLock;  // guards everything below
int starts = 0;
std::unique_ptr<zor::framework::FrameworkHost> host;

void* resolve(const char* module, const char* function) {
  std::lock_guard guard(startLock);
  if (!host) return nullptr;
  return host->method(module, function);
}

}  // namespace

// A variable, not a function: the tool reads the resolver out of it.
extern "C" {
__attribute__((visibility("default"))) FrameworkResolverFn FrameworkResolver = &resolve;
}

MODSTARTER_EXPORT int StartFramework(void) {
  std::lock_guard guard(startLock);
  ++starts;
  // A start that failed is tried again by the next caller.
  if (host) return 1;
  auto started = std::make_unique<zor::framework::FrameworkHost>();
  zor::framework::StartFailure failure;
  if (!started->load(zor::platform::programsDirectory(), failure)) {
    std::fprintf(stderr, "modstarter: %s\n", failure.message.c_str());
    return 0;
  }
  host = std::move(started);
  return 1;
}

MODSTARTER_EXPORT void StopFramework(void) {
  std::lock_guard guard(startLock);
  if (starts == 0) return;
  if (--starts == 0) host.reset();
}
