#pragma once
// Points $ZOR_SERIALCOMM at a serial device map in a temporary folder for the
// scope of a test, so virtual ports and lookups never touch the station's map.
#include <string>

#include "temp_dir.h"

namespace zor::test {

class TempDeviceMap {
 public:
  TempDeviceMap() : env_("ZOR_SERIALCOMM", dir_.file("serialcomm")) {}

  std::string path() const { return dir_.file("serialcomm"); }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  ScopedEnv env_;
};

}  // namespace zor::test
