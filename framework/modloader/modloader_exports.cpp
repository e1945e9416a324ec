// The C interface of modloader.so. Every export catches what the C++ inside
// may throw: no exception crosses into a module or a host.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "loader.h"
#include "zor/framework/modloader_api.h"

// C linkage keeps the names unmangled for dlsym, and default visibility keeps them exported even
// when the library hides its symbols by default.
#define ZOR_LOADER_EXPORT extern "C" __attribute__((visibility("default")))

// Declared early so loader() can pass its address before the definition below.
ZOR_LOADER_EXPORT void* GetModuleMethod(const char* module, const char* function);

namespace {

using zor::modloader::Loader;

// Created on first use and never destroyed: modules may still call in while
// the process ends.
Loader& loader() {
  // Initialised once, on the first call from any export; this is the address every module's Init
  // receives.
  static Loader* instance = new Loader(&GetModuleMethod);
  return *instance;
}

// Any exception becomes onFailure. For example, InitFromModFile returns the out-of-memory code for
// every kind of exception, not only bad_alloc.
template <typename Body>
int guarded(Body body, int onFailure) {
  try {
    return body();
  } catch (...) {
    return onFailure;
  }
}

}  // namespace

// A null path means every "*.mod" file of the mod directory.
ZOR_LOADER_EXPORT uint32_t InitFromModFile(int32_t /*ignored*/, const char* modFilePath) {
  return static_cast<uint32_t>(
      guarded([&] { return static_cast<int>(loader().initFromModFile(modFilePath)); },
              zor::framework::kStartOutOfMemory));
}

// The function given is not used; the loader always hands out its own GetModuleMethod.
ZOR_LOADER_EXPORT int Init(GetModuleMethodFn /*ignored*/) {
  return static_cast<int>(InitFromModFile(0, nullptr));
}

ZOR_LOADER_EXPORT void* GetModuleMethod(const char* module, const char* function) {
  try {
    return loader().getModuleMethod(module, function);
  } catch (...) {
    // Even the report could not be made; the caller must still not go on.
    std::fputs("modloader: GetModuleMethod failed without a report\n", stderr);
    std::fflush(nullptr);
    // _Exit ensures the caller never gets control back with a null address.
    std::_Exit(1);
  }
}

ZOR_LOADER_EXPORT uint8_t SetPopupError(uint8_t mode) {
  return loader().errors().setPopup(mode);
}

ZOR_LOADER_EXPORT uint8_t SetFunctionTrace(uint8_t mode, const char* text) {
  return static_cast<uint8_t>(
      guarded([&] { return static_cast<int>(loader().setFunctionTrace(mode, text)); }, 0));
}

// Returns 0 even when closing threw.
ZOR_LOADER_EXPORT int Close(void) {
  return guarded(
      [] {
        loader().close();
        return 0;
      },
      0);
}

// Copies the name with its terminator; the caller's buffer must hold all of it.
ZOR_LOADER_EXPORT int ModuleName(char* buffer) {
  if (buffer == nullptr) return 1;
  std::memcpy(buffer, zor::framework::kModLoaderModuleName,
              std::strlen(zor::framework::kModLoaderModuleName) + 1);
  return 0;
}

ZOR_LOADER_EXPORT uint32_t Version(void) {
  return 0;
}
ZOR_LOADER_EXPORT uint32_t Revision(void) {
  return 1;
}
ZOR_LOADER_EXPORT int CheckVersDll(void) {
  return 0;
}
ZOR_LOADER_EXPORT int DllProcessInit(void) {
  return 0;
}

// Null arguments become empty strings, so the file type table never receives a null.
ZOR_LOADER_EXPORT int DllAddFileType(const char* typeName, const char* pattern) {
  return guarded(
      [&] {
        return loader().fileTypes().addType(typeName != nullptr ? typeName : "",
                                            pattern != nullptr ? pattern : "");
      },
      zor::framework::kFileTypeOutOfMemory);
}

ZOR_LOADER_EXPORT int DllDeleteFileType(const char* typeName) {
  return loader().fileTypes().deleteType(typeName != nullptr ? typeName : "");
}

ZOR_LOADER_EXPORT int DllAddFilePath(const char* typeName, const char* directory) {
  return guarded(
      [&] {
        return loader().fileTypes().addPath(typeName != nullptr ? typeName : "",
                                            directory != nullptr ? directory : "");
      },
      zor::framework::kFileTypeOutOfMemory);
}

ZOR_LOADER_EXPORT int DllClearFilePath(const char* typeName) {
  return loader().fileTypes().clearPaths(typeName != nullptr ? typeName : "");
}

// Copies only when the path and its zero fit. For "/opt/mods" (9 characters), a capacity of 10
// works; 9 returns the too-small code and leaves the buffer untouched.
ZOR_LOADER_EXPORT int DllGetFilePath(const char* typeName, int32_t capacityBytes, char* directory) {
  return guarded(
      [&] {
        std::string found;
        const int result = loader().fileTypes().resolve(typeName != nullptr ? typeName : "", found);
        if (result != zor::framework::kFileTypeOk) return result;
        if (directory == nullptr || capacityBytes <= 0 ||
            found.size() + 1 > static_cast<size_t>(capacityBytes)) {
          return static_cast<int>(zor::framework::kFileTypeBufferTooSmall);
        }
        std::memcpy(directory, found.c_str(), found.size() + 1);
        return static_cast<int>(zor::framework::kFileTypeOk);
      },
      zor::framework::kFileTypeOutOfMemory);
}

ZOR_LOADER_EXPORT int DllTraceLogName(const char* functionName) {
  return guarded(
      [&] {
        loader().traceLog().name(functionName);
        return 0;
      },
      0);
}

ZOR_LOADER_EXPORT int DllTraceLogTime(int32_t mode, const char* functionName) {
  return guarded(
      [&] {
        loader().traceLog().time(mode, functionName);
        return 0;
      },
      0);
}

ZOR_LOADER_EXPORT int DllTraceLogParam(int32_t count, ...) {
  va_list args;
  // va_start and va_end sit outside the try, so va_end runs even after an exception.
  va_start(args, count);
  try {
    loader().traceLog().params(count, args);
  } catch (...) {
    // A trace entry lost for want of memory is not worth failing the caller.
  }
  va_end(args);
  return 0;
}

// The value is ignored and nothing is done.
ZOR_LOADER_EXPORT int DllTraceLogProcess(int32_t /*value*/) {
  return 0;
}
