#include "zor/platform/dynlib.h"

#include "zor/platform/system.h"

#include <dlfcn.h>
#include <link.h>

#include <climits>
#include <cstdlib>
#include <utility>

namespace zor::platform {

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), lastError_(std::move(other.lastError_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    unload();
    handle_ = std::exchange(other.handle_, nullptr);
    lastError_ = std::move(other.lastError_);
  }
  return *this;
}

bool DynamicLibrary::load(const std::string& nameOrPath) {
  unload();
  // RTLD_LOCAL: modules bind one another by name through the loader, never
  // through the global symbol namespace.
  handle_ = ::dlopen(nameOrPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* err = ::dlerror();
    lastError_ = err != nullptr ? err : "cannot load " + nameOrPath;
    return false;
  }
  lastError_.clear();
  return true;
}

void DynamicLibrary::unload() {
  if (handle_ != nullptr) {
    ::dlclose(handle_);
    handle_ = nullptr;
  }
}

void* DynamicLibrary::symbol(const char* name) const {
  if (handle_ == nullptr || name == nullptr) return nullptr;
  void* address = ::dlsym(handle_, name);
  if (address == nullptr) return nullptr;
  // dlsym on a handle also searches the libraries this one depends on (the
  // C library, a stand-in it links): only the library's own exports count.
  struct link_map* own = nullptr;
  struct link_map* holder = nullptr;
  Dl_info info{};
  if (::dlinfo(handle_, RTLD_DI_LINKMAP, &own) != 0 ||
      ::dladdr1(address, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) == 0 ||
      holder != own) {
    return nullptr;
  }
  return address;
}

std::string DynamicLibrary::fileName() const {
  if (handle_ == nullptr) return {};
  struct link_map* map = nullptr;
  if (::dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return {};
  const char* name = map->l_name;
  // The main program's link map entry has an empty name.
  if (name == nullptr || *name == '\0') return executablePath();
  char resolved[PATH_MAX];
  if (::realpath(name, resolved) != nullptr) return resolved;
  return name;
}

std::string moduleFileContaining(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  char resolved[PATH_MAX];
  if (::realpath(info.dli_fname, resolved) != nullptr) return resolved;
  return info.dli_fname;
}

}  // namespace zor::platform
