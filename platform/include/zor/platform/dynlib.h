#pragma once
// Shared libraries loaded at run time: by file name (found the way the
// system's dynamic loader finds it) or by path; functions bound by name.
#include <string>
#include <string_view>

namespace zor::platform {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary() { unload(); }
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Loads `nameOrPath`. A name without '/' is searched on the loader's path,
  // one with '/' is taken as it is. Returns false and keeps the loader's
  // message in lastError() when it fails. Loading again first unloads.
  bool load(const std::string& nameOrPath);
  void unload();
  bool isLoaded() const { return handle_ != nullptr; }

  // Address of the symbol `name` that this library itself exports, or
  // nullptr: a name only a library it depends on exports does not bind.
  void* symbol(const char* name) const;
  template <typename Fn>
  Fn function(const char* name) const {
    return reinterpret_cast<Fn>(symbol(name));
  }

  // Full path of the file the library was loaded from ("" when not loaded).
  std::string fileName() const;
  const std::string& lastError() const { return lastError_; }

 private:
  void* handle_ = nullptr;
  std::string lastError_;
};

// Full path of the shared object (or executable) that contains `address`,
// e.g. the address of a function of the calling module. "" when unknown.
std::string moduleFileContaining(const void* address);

}  // namespace zor::platform
