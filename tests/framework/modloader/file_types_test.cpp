// File types: how candidate directories are formed and matched, and the
// exports' result codes as a module sees them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "file_types.h"
#include "loader_sandbox.h"
#include "text_format.h"

namespace zor::test {
namespace {

using modloader::formCandidateDirectory;
using modloader::wildcardMatch;

// Candidates are resolved against the base folder, and backslashes count as separators. "." and a
// trailing slash add nothing. Climbing up to "/" is allowed, but one level past the root returns
// code 8, and in that case the formed directory is not checked.
TEST(FileTypeCandidates, AreFormedRelativeToTheLoaderFolder) {
  struct Case {
    const char* base;
    const char* candidate;
    int code;
    const char* directory;
  };
  const Case cases[] = {
      {"/a/b/c", "../../input/uiengine", 0, "/a/input/uiengine"},
      {"/a/b/c", "..\\..\\input\\uiengine", 0, "/a/input/uiengine"},
      {"/a/b/c", ".", 0, "/a/b/c"},
      {"/a/b/c", "./config/ini/main", 0, "/a/b/c/config/ini/main"},
      {"/a/b/c", "dll/", 0, "/a/b/c/dll"},
      {"/a/b/c", "..", 0, "/a/b"},
      {"/a/b/c", "../../..", 0, "/"},
      {"/a/b/c", "../../../../x", 8, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.candidate);
    std::string formed;
    EXPECT_EQ(formCandidateDirectory(c.base, c.candidate, formed), c.code);
    if (c.code == 0) {
      EXPECT_EQ(formed, c.directory);
    }
  }
}

// "*" matches any run of characters, including none, and "?" matches exactly one. Matching is case
// sensitive and must cover the whole name. For "*a*b", "xaxxbxb" matches because the second "*"
// can stretch to the final b, while "xaxxbx" ends in x and fails.
TEST(FileTypePatterns, MatchLikeFileNameWildcards) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.mod", "station.mod", true},    {"*.mod", "station.mod.bak", false},
      {"*.mod", ".mod", true},           {"*Menu.ini", "MainMenu.ini", true},
      {"*Menu.ini", "Menu.inix", false}, {"VYRMAIN.ini", "vyrmain.ini", false},
      {"a?c*", "abcdef", true},          {"*", "", true},
      {"*a*b", "xaxxbxb", true},         {"*a*b", "xaxxbx", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
  }
}

// A loader installed three folders deep, as in a/b/c.
class InstalledFileTypes : public ::testing::Test {
 protected:
  LoaderSandbox box{"a/b/c"};
  // box.path("") is the sandbox root. Expected directories are built from it and then normalised
  // before they are compared.
  std::string root = box.path("");

  // DllGetFilePath through the loader: the code, then the directory text.
  static void getPath(LoaderApi& api, const Recorder& record, const char* type,
                      std::string& directory, int32_t capacity = 774) {
    char buffer[774] = {};
    const int code = api.getFilePath(type, capacity, buffer);
    record(code);
    directory = code == 0 ? buffer : "";
  }
};

// The DLL type resolves to the loader folder itself, because a/b/c/dll does not exist and
// with_dll/dll is not a candidate. For sections, config/sections holds only a .map, while
// input/uiengine holds both .map and .top.
TEST_F(InstalledFileTypes, ResolveToTheFirstCandidateHoldingEveryPattern) {
  box.write("a/b/c/config/sections/only.map", "");
  box.write("a/input/uiengine/layout.map", "");
  box.write("a/input/uiengine/layout.top", "");
  box.write("a/b/c/with_dll/dll/x.so", "");
  std::string libraries, sections;
  const ChildRun run = box.run([&](LoaderApi& api, const Recorder& record) {
    getPath(api, record, "FILE_TYPE_DLL", libraries);
    getPath(api, record, "FILE_TYPE_SECTIONS", sections);
    record(libraries == box.loaderFolder());
    record(sections == std::filesystem::path(root + "/a/input/uiengine").lexically_normal());
  });
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  EXPECT_EQ(run.values, (std::vector<long>{0, 0, 1, 1}));
}

TEST_F(InstalledFileTypes, PreferALibraryFolderWhenThereIsOne) {
  box.write("a/b/c/dll/msglink.so", "");
  const ChildRun run = box.run([&](LoaderApi& api, const Recorder& record) {
    std::string libraries;
    getPath(api, record, "FILE_TYPE_DLL", libraries);
    record(libraries == box.loaderFolder() + "/dll");
  });
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  EXPECT_EQ(run.values, (std::vector<long>{0, 1}));
}

// A capacity equal to the folder length leaves no room for the terminating zero and returns 7. One
// more byte succeeds. A null buffer also returns 7.
TEST_F(InstalledFileTypes, NeedRoomForTheTerminatingZero) {
  const int32_t length = static_cast<int32_t>(box.loaderFolder().size());
  const ChildRun run = box.run([&](LoaderApi& api, const Recorder& record) {
    std::string directory;
    getPath(api, record, "FILE_TYPE_DLL", directory, length);
    getPath(api, record, "FILE_TYPE_DLL", directory, length + 1);
    record(directory == box.loaderFolder());
    record(api.getFilePath("FILE_TYPE_DLL", 774, nullptr));
  });
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  EXPECT_EQ(run.values, (std::vector<long>{7, 0, 1, 7}));
}

TEST_F(InstalledFileTypes, ExportsAnswerWithTheirCodes) {
  box.write("a/b/c/plans/p.plan", "");
  box.write("a/b/c/other/p.plan", "");
  const ChildRun run = box.run([&](LoaderApi& api, const Recorder& record) {
    std::string directory;
    record(api.addFileType("", "*.plan"));         // 10
    record(api.addFileType("PLAN", "   "));        // 9
    record(api.addFileType("PLAN", " *. plan "));  // 0, stored without spaces
    record(api.addFileType("PLAN", "*.plan"));     // 3
    record(api.addFilePath("NONE", "plans"));      // 4
    record(api.addFilePath("PLAN", ""));           // 8
    getPath(api, record, "PLAN", directory);       // 6: no candidate yet
    // Adding a candidate that climbs above the root is accepted with code 0; the failure only
    // shows when the type is resolved.
    record(api.addFilePath("PLAN", "../../../../../../../../../../deep"));  // 0
    record(api.addFilePath("PLAN", "plans"));                               // 0
    record(api.addFilePath("PLAN", "plans"));                               // 5
    getPath(api, record, "PLAN", directory);  // 0, passing the one above the root
    record(directory == box.loaderFolder() + "/plans");
    // Once resolved, a type keeps its folder whatever its candidates do.
    record(api.clearFilePath("PLAN"));         // 0
    record(api.addFilePath("PLAN", "other"));  // 0
    getPath(api, record, "PLAN", directory);   // 0
    record(directory == box.loaderFolder() + "/plans");
    record(api.clearFilePath("NONE"));                             // 4
    record(api.deleteFileType("PLAN"));                            // 0
    record(api.deleteFileType("PLAN"));                            // 4
    record(api.addFileType("HIGH", "*"));                          // 0
    record(api.addFilePath("HIGH", "../../../../../../../../x"));  // 0
    // HIGH's only candidate lies above the root, so resolving it returns 8, the same code forming
    // such a directory returns.
    getPath(api, record, "HIGH", directory);                       // 8
    getPath(api, record, "", directory);                           // 10
    // Close forgets what modules added; the defaults come back.
    record(api.close());                                // 0
    getPath(api, record, "HIGH", directory);            // 4
    getPath(api, record, "FILE_TYPE_MAIN", directory);  // 0
  });
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  // One value per record call in order, with each comparison recorded as 1 or 0.
  EXPECT_EQ(run.values, (std::vector<long>{10, 9, 0, 3, 4, 8, 6, 0, 0, 5,  0, 1, 0,
                                           0,  0, 1, 4, 0, 4, 0, 0, 8, 10, 0, 4, 0}));
}

}  // namespace
}  // namespace zor::test
