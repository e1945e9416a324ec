#pragma once
// The outside progress display "uiprogress.so" that shows how far a start
// has come. It lives only during a start; a missing library or function
// just leaves the corresponding call out.
#include <cstdint>
#include <string>

#include "zor/platform/dynlib.h"

namespace zor::modloader {

class ProgressDisplay {
 public:
  // Loads "<directory>/uiprogress.so" and binds what it offers.
  void load(const std::string& directory);
  void unload();
  bool isLoaded() const { return library_.isLoaded(); }

  void start(const char* caption);
  void set(int32_t percent);
  void end();

 private:
  using StartFn = int (*)(int32_t, const char*);
  using SetFn = int (*)(int32_t);
  using EndFn = int (*)(void);

  platform::DynamicLibrary library_;
  StartFn start_ = nullptr;
  SetFn set_ = nullptr;
  EndFn end_ = nullptr;
};

}  // namespace zor::modloader
