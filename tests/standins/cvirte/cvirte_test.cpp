// The run-time helpers testcore relies on: the format forms, file copy and
// delete, and the directory calls.
#include "cvirte.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_dir.h"

namespace zor::test {
namespace {

// Only the "%s<" form, which writes into target, is accepted. It returns the number of values
// formatted. Any other format returns -1 and leaves target empty.
TEST(CvirteFmt, TargetFormsOfTheFramework) {
  char target[kCviFmtTargetBytes];
  EXPECT_EQ(Fmt(target, "%s<%d", -12), 1);
  EXPECT_STREQ(target, "-12");
  // Two %x values give a result of 2. Their digits are joined without a separator or padding, in
  // lower case, as 0xAB giving "ab" shows.
  EXPECT_EQ(Fmt(target, "%s<%x%x", 0x34000045u, 0x36000107u), 2);
  EXPECT_STREQ(target, "3400004536000107");
  EXPECT_EQ(Fmt(target, "%s<%x", 0xABu), 1);
  EXPECT_STREQ(target, "ab");
  EXPECT_EQ(Fmt(target, "%d", 1), -1) << "only the string-target form";
  EXPECT_STREQ(target, "");
  std::string longText(400, 'a');
  // Text longer than the target is cut to kCviFmtTargetBytes - 1 characters, leaving room for the
  // terminator.
  EXPECT_EQ(Fmt(target, "%s<%s", longText.c_str()), 1);
  EXPECT_EQ(std::string(target), longText.substr(0, kCviFmtTargetBytes - 1));
}

TEST(CvirteFiles, CopyDeleteAndDirectories) {
  TempDir dir;
  writeFile(dir.file("a.ini"), "x=1\n");
  EXPECT_EQ(CVI_CopyFile(dir.file("a.ini").c_str(), dir.file("b.ini").c_str()), kCviOk);
  EXPECT_EQ(readFile(dir.file("b.ini")), "x=1\n");
  // A missing source gives kCviIoError.
  EXPECT_EQ(CVI_CopyFile(dir.file("none").c_str(), dir.file("c").c_str()), kCviIoError);

  ASSERT_EQ(MakeDir(dir.file("sub").c_str()), 0);
  // MakeDir returns 0 only when it creates the directory.
  EXPECT_NE(MakeDir(dir.file("sub").c_str()), 0) << "already there";
  // The "*.*" pattern deletes the matching files but leaves folders. A second run finds nothing
  // and returns kCviNothingMatched.
  EXPECT_EQ(CVI_DeleteFile((dir.path() / "*.*").c_str()), kCviOk);
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.ini")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("sub"))) << "folders are not files";
  EXPECT_EQ(CVI_DeleteFile((dir.path() / "*.*").c_str()), kCviNothingMatched);

  EXPECT_EQ(SetDir(dir.file("missing").c_str()), kCviNotFound);
  char here[kCviPathBytes];
  // GetDir fills the buffer with the process's current directory.
  EXPECT_EQ(GetDir(here), 0);
  EXPECT_EQ(std::string(here), std::filesystem::current_path().string());
}

TEST(CvirteMisc, WaitCursorBreaksAndViewer) {
  SetWaitCursor(1);
  // SetWaitCursor returns the previous setting, here the 1 set just before.
  EXPECT_EQ(SetWaitCursor(0), 1);
  DisableBreakOnLibraryErrors();
  // Returns 0 because the line before disabled breaking.
  EXPECT_EQ(EnableBreakOnLibraryErrors(), 0);
  EXPECT_EQ(ExecutableHasTerminated(0), 1);
  Delay(-1.0);  // returns at once
}

}  // namespace
}  // namespace zor::test
