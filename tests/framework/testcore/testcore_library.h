#pragma once
// testcore.so loaded once for a test program, its exports bound by name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "zor/platform/dynlib.h"

namespace zor::test {

inline platform::DynamicLibrary& testcoreLibrary() {
  static platform::DynamicLibrary* library = [] {
    auto* loaded = new platform::DynamicLibrary;
    if (!loaded->load(ZOR_TESTCORE_PATH)) ADD_FAILURE() << loaded->lastError();
    return loaded;
  }();
  return *library;
}

template <typename Fn>
Fn testcore(const char* name) {
  Fn fn = testcoreLibrary().function<Fn>(name);
  if (fn == nullptr) ADD_FAILURE() << "testcore.so lacks " << name;
  return fn;
}

// Runs the test in its own working directory (parameter files are written
// to the current directory) and goes back afterwards.
class InWorkingDirectory {
 public:
  explicit InWorkingDirectory(const std::string& directory) {
    char* previous = ::getcwd(nullptr, 0);
    previous_ = previous != nullptr ? previous : "/";
    std::free(previous);
    if (::chdir(directory.c_str()) != 0) ADD_FAILURE() << "cannot enter " << directory;
  }
  ~InWorkingDirectory() {
    if (::chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << previous_;
  }

 private:
  std::string previous_;
};

}  // namespace zor::test
