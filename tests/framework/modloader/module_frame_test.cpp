#include "zor/framework/module_frame.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zor::framework {
namespace {

TEST(ModuleFrame, WritesTheModuleNameOnlyOverAsLongAText) {
  struct Case {
    const char* filled;  // what the loader put into the buffer
    int result;
    const char* after;
  };
  const Case cases[] = {
      {"msglink.so", 0, "msglink"},
      {"msglink", 0, "msglink"},  // the name and its zero fit exactly
      {"msglin", 1, "msglin"},
      {"", 1, ""},
  };
  for (const Case& c : cases) {
    char buffer[kModLoaderLibraryNameBytes] = {};
    std::strcpy(buffer, c.filled);
    EXPECT_EQ(writeModuleName(buffer, "msglink"), c.result) << c.filled;
    EXPECT_STREQ(buffer, c.after);
  }
  EXPECT_EQ(writeModuleName(nullptr, "msglink"), 1);
}

}  // namespace
}  // namespace zor::framework
