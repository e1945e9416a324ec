#pragma once
// msgdesc.so started on definition files written into a temporary
// interdependence directory, without the module loader: a stand-in resolver
// answers the module's DllGetFilePath binding with that directory.
#include <gtest/gtest.h>

#include <string>

#include "temp_dir.h"
#include "zor/framework/msgdesc.h"

namespace zor::test {

// A small type description exercising every kind of field.
extern const char* const kTestSymbolTop;
extern const char* const kTestSymbolDef;

class MsgDescTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the files (a null text leaves the file out) and starts msgdesc.
  uint32_t start(const char* symbolTop = kTestSymbolTop, const char* symbolDef = kTestSymbolDef);
  std::string file(const std::string& name) const { return dir_.file(name); }

 private:
  TempDir dir_;
};

}  // namespace zor::test
