/*
 * Checks that dataDirectoryProblem turns a directory check into either no problem or one message
 * for the user. The message names the directory, what cannot be kept and the remedy for that kind
 * of failure. The argument-free form checks the directory named by ZOR_HOME.
 */
#include "settings/data_directory.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace zor {
namespace {

using platform::DirectoryAccess;
using platform::DirectoryCheck;

// The remedy depends on the access kind and on the owner name in the check. A read-only directory
// owned by "zor" gets the group advice, while one owned by "root" gets the administrator advice.
TEST(DataDirectory, OneMessageNamesTheDirectoryAndWhatToDo) {
  const std::string dir = "/var/lib/zor";
  const std::string loss =
      ": the settings (ZORCfg.ini) and the run log (ZORLog.txt) cannot be kept. ";
  const std::string elsewhere = " or set ZOR_HOME to a folder you can write in.";
  struct Case {
    DirectoryCheck check;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {{DirectoryAccess::kWritable, "zor"}, std::nullopt},
      {{DirectoryAccess::kMissing, ""},
       "The data directory /var/lib/zor does not exist" + loss +
           "Create it (installing the zor package does)" + elsewhere},
      {{DirectoryAccess::kNotADirectory, "zor"},
       "The data directory /var/lib/zor is not a directory" + loss +
           "Remove what is there and create the directory" + elsewhere},
      {{DirectoryAccess::kReadOnly, "zor"},
       "The data directory /var/lib/zor is not writable for this user" + loss +
           "Join its group (sudo adduser $USER zor, then log in again)," + elsewhere},
      {{DirectoryAccess::kReadOnly, "root"},
       "The data directory /var/lib/zor is not writable for this user" + loss +
           "Ask the administrator for write access to it," + elsewhere},
  };
  for (const Case& c : cases) {
    // The access kind is printed as a number so that a failure names its case.
    EXPECT_EQ(dataDirectoryProblem(dir, c.check), c.message) << static_cast<int>(c.check.access);
  }
}

// The inner block ends the first ZOR_HOME binding before the second is set.
TEST(DataDirectory, TheToolsDirectoryIsChecked) {
  test::TempDir dir;
  {
    test::ScopedEnv home("ZOR_HOME", dir.path().string());
    EXPECT_EQ(dataDirectoryProblem(), std::nullopt);
  }
  test::ScopedEnv home("ZOR_HOME", dir.file("absent"));
  // ASSERT stops the test before the dereference below if no message came back.
  ASSERT_TRUE(dataDirectoryProblem().has_value());
  EXPECT_NE(dataDirectoryProblem()->find(dir.file("absent") + " does not exist"),
            std::string::npos);
}

}  // namespace
}  // namespace zor
