/*
 * Tests the ini profile readers and writers: defaults for a missing file, section or key, names
 * matched without case, integers parsed and clamped, and writes that change only their own line
 * while keeping the file's comments, spacing and line endings. Writers refuse names and values
 * that could not be read back, refuse very large files, write through symbolic links and lose no
 * update when threads write at once. Both file contents and the directory listing are checked, so
 * a write must leave exactly one file.
 */
#include "zor/platform/profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace zor::platform {
namespace {

TEST(Profile, MissingFileSectionOrKeyGivesTheDefault) {
  test::TempDir dir;
  const std::string ini = dir.file("a.ini");
  // At first the file does not exist; after it is written, S lacks k, U does not exist and only T
  // holds k.
  EXPECT_EQ(profileReadString(ini, "S", "k", "dflt"), "dflt");
  EXPECT_EQ(profileReadInt(ini, "S", "k", 42), 42);

  test::writeFile(ini, "[S]\nother=1\n[T]\nk=2\n");
  EXPECT_EQ(profileReadString(ini, "S", "k", "dflt"), "dflt");
  EXPECT_EQ(profileReadInt(ini, "U", "k", -7), -7);
  EXPECT_EQ(profileReadInt(ini, "T", "k", -7), 2);
}

TEST(Profile, StringsAndIntegersRoundTripWithoutRegardToCase) {
  test::TempDir dir;
  const std::string ini = dir.file("new.ini");
  ASSERT_TRUE(profileWriteString(ini, "ImageDownload", "Image", "/srv/img/phone 1.nb0"));
  ASSERT_TRUE(profileWriteInt(ini, "ImageDownload", "DownloadMode", -12));
  // Names that differ only in case update the existing line, and the file keeps the first
  // spelling, as the expected text shows.
  ASSERT_TRUE(profileWriteInt(ini, "IMAGEDOWNLOAD", "downloadmode", 2));
  ASSERT_TRUE(profileWriteString(ini, "CUSTOMOPTION", "CustomCOM[0]", "COM3"));

  // A new section is placed after a blank line that separates it from the previous section.
  EXPECT_EQ(test::readFile(ini),
            "[ImageDownload]\nImage=/srv/img/phone 1.nb0\nDownloadMode=2\n"
            "\n[CUSTOMOPTION]\nCustomCOM[0]=COM3\n");
  EXPECT_EQ(profileReadString(ini, "imagedownload", "IMAGE", ""), "/srv/img/phone 1.nb0");
  EXPECT_EQ(profileReadInt(ini, "ImageDownload", "DownloadMode", 0), 2);
  EXPECT_EQ(profileReadString(ini, "customoption", "customcom[0]", ""), "COM3");
}

TEST(Profile, IntegersReadWhatTheValueBeginsWith) {
  struct Case {
    const char* value;
    int expected;
  };
  // An optional sign and the leading digits are read after blanks and one pair of quotes are
  // dropped. No digit gives 0. Values out of range are clamped to the int limits, not wrapped:
  // 99999999999 becomes 2147483647.
  const Case cases[] = {
      {"17", 17},
      {"-3", -3},
      {"+8", 8},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"\"5\"", 5},
      {"  9  ", 9},
      {"2147483647", 2147483647},
      {"99999999999", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-99999999999", -2147483647 - 1},
  };
  test::TempDir dir;
  const std::string ini = dir.file("n.ini");
  for (const auto& c : cases) {
    test::writeFile(ini, std::string("[S]\nk=") + c.value + "\n");
    // 1234 appears in no expectation, so every case also shows that the key was found.
    EXPECT_EQ(profileReadInt(ini, "S", "k", 1234), c.expected) << "value '" << c.value << "'";
  }
}

// A hand-edited file: CRLF endings, comments of both kinds, blank lines, odd
// spacing, a key before any section and a last line without terminator.
const char kFixture[] =
    "; station settings\r\n"
    "stray=1\r\n"
    "\r\n"
    "[ImageDownload]\r\n"
    "  DownloadMode = 1   \r\n"
    "# keep this\r\n"
    "AutoRun=0\r\n"
    "\r\n"
    "; about ZOR\r\n"
    "[ ZOR ]\r\n"
    "User=2\r\n"
    "\r\n"
    "[Tail]\r\n"
    "last=x";

TEST(Profile, WritesTouchOnlyTheirLineAndKeepEverythingElseByteForByte) {
  test::TempDir dir;
  const std::string ini = dir.file("ZORCfg.ini");
  std::string expected = kFixture;
  auto replace = [&expected](const std::string& from, const std::string& to) {
    auto at = expected.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    expected.replace(at, from.size(), to);
  };

  test::writeFile(ini, kFixture);
  // "[ ZOR ]" matches "zor", so blanks inside the brackets are ignored; "stray" sits before any
  // section and so is not found in ImageDownload.
  EXPECT_EQ(profileReadString(ini, "zor", "user", ""), "2");
  EXPECT_EQ(profileReadString(ini, "ImageDownload", "stray", "none"), "none");

  // Existing key: spelling, spacing before the value and position kept.
  ASSERT_TRUE(profileWriteInt(ini, "imagedownload", "DOWNLOADMODE", 2));
  // The indentation and the spaces around "=" stay, but the blanks that followed the old value do
  // not.
  replace("  DownloadMode = 1   \r\n", "  DownloadMode = 2\r\n");
  EXPECT_EQ(test::readFile(ini), expected);

  // New key: after the section's last key, before the blank line and the
  // comment that lead into the next section.
  ASSERT_TRUE(profileWriteString(ini, "ImageDownload", "Image", "a.nb0"));
  replace("AutoRun=0\r\n", "AutoRun=0\r\nImage=a.nb0\r\n");
  EXPECT_EQ(test::readFile(ini), expected);

  // New key after a last line that has no terminator.
  ASSERT_TRUE(profileWriteInt(ini, "Tail", "n", 5));
  // "last=x" first gets a terminator in the file's CRLF style, then the new key follows it.
  replace("last=x", "last=x\r\nn=5\r\n");
  EXPECT_EQ(test::readFile(ini), expected);

  // New section at the end, in the file's own line endings.
  ASSERT_TRUE(profileWriteInt(ini, "CONFIG_FTM_STATE", "CALI_FLAG", 0));
  // The new section starts after a blank line, and every line ends in CRLF like the rest of the
  // file.
  expected += "\r\n[CONFIG_FTM_STATE]\r\nCALI_FLAG=0\r\n";
  EXPECT_EQ(test::readFile(ini), expected);
}

TEST(Profile, ValuesReadBackExactlyAsWritten) {
  // These values hold leading and trailing blanks, quotes, a tab and the characters used as
  // separators and comment marks; each must read back unchanged despite the trimming and unquoting
  // shown further down.
  const std::string values[] = {"",           "  padded  ", "\"quoted\"",      "\"",
                                "a=b;c#d[e]", "\ttab",      "\xcb\xcb\x8a\x8a"};
  test::TempDir dir;
  const std::string ini = dir.file("v.ini");
  for (const auto& value : values) {
    ASSERT_TRUE(profileWriteString(ini, "S", "k", value));
    EXPECT_EQ(profileReadString(ini, "S", "k", "dflt"), value);
  }
  // A last line that ends in a bare CR still gets its own line break.
  test::writeFile(ini, "[S]\nk=1\r");
  ASSERT_TRUE(profileWriteInt(ini, "S", "n", 2));
  EXPECT_EQ(profileReadInt(ini, "S", "k", 0), 1);
  EXPECT_EQ(profileReadInt(ini, "S", "n", 0), 2);

  // Hand-written values are trimmed and lose one pair of quotes.
  test::writeFile(ini, "[S]\na=  x y \t\nb=\"  q \"\nc=\n");
  EXPECT_EQ(profileReadString(ini, "S", "a", ""), "x y");
  EXPECT_EQ(profileReadString(ini, "S", "b", ""), "  q ");
  EXPECT_EQ(profileReadString(ini, "S", "c", "dflt"), "");
}

TEST(Profile, RefusesWhatCannotBeReadBackAndKeepsTheOldFile) {
  test::TempDir dir;
  const std::string ini = dir.file("r.ini");
  test::writeFile(ini, "[S]\nk=old\n");
  // The refused cases are newline, CR or NUL in a value, "=" or a leading ";" in a key, "]" in a
  // section, an empty section, a blank key and a missing directory.
  EXPECT_FALSE(profileWriteString(ini, "S", "k", "two\nlines"));
  EXPECT_FALSE(profileWriteString(ini, "S", "k", "cr\rhere"));
  EXPECT_FALSE(profileWriteString(ini, "S", "k", std::string("nul\0x", 5)));
  EXPECT_FALSE(profileWriteString(ini, "S", "a=b", "v"));
  EXPECT_FALSE(profileWriteString(ini, "S", ";k", "v"));
  EXPECT_FALSE(profileWriteString(ini, "S]", "k", "v"));
  EXPECT_FALSE(profileWriteString(ini, "", "k", "v"));
  EXPECT_FALSE(profileWriteString(ini, "S", "  ", "v"));
  EXPECT_FALSE(profileWriteString(dir.file("no/such/dir.ini"), "S", "k", "v"));
  // None of the refused writes touched the old content.
  EXPECT_EQ(test::readFile(ini), "[S]\nk=old\n");
  // Only the renamed new file ever appears, no temporary is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(Profile, AbsurdlyLargeFilesAreNeitherReadNorRewritten) {
  test::TempDir dir;
  const std::string ini = dir.file("huge.ini");
  test::writeFile(ini, "[S]\nk=1\n");
  // Just over 16 MiB, padded sparsely with zero bytes so the test stays cheap. Reads give the
  // default, the write is refused and the size is unchanged.
  std::filesystem::resize_file(ini, 16u * 1024u * 1024u + 1);  // sparse
  EXPECT_EQ(profileReadInt(ini, "S", "k", 9), 9);
  EXPECT_FALSE(profileWriteInt(ini, "S", "k", 2));
  EXPECT_EQ(std::filesystem::file_size(ini), 16u * 1024u * 1024u + 1);

  // A long line is no problem.
  test::writeFile(ini, "[S]\nk=" + std::string(100000, 'v') + "\n");
  // The limit is on file size, not line length: a 100000-byte value reads back whole.
  EXPECT_EQ(profileReadString(ini, "S", "k", "").size(), 100000u);
}

TEST(Profile, WriteThroughASymbolicLinkUpdatesItsTarget) {
  test::TempDir dir;
  const std::string target = dir.file("shared.ini");
  const std::string link = dir.file("ZORCfg.ini");
  test::writeFile(target, "[S]\nk=1\n");
  std::filesystem::create_symlink(target, link);
  ASSERT_TRUE(profileWriteInt(link, "S", "k", 2));
  // The link is still a link and its target holds the new value, so the update replaces the
  // target, not the link.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(test::readFile(target), "[S]\nk=2\n");
}

// Four threads each write 25 keys into their own section of one shared file. Every key must read
// back, so writes that overlap must not drop each other's changes.
TEST(Profile, ConcurrentWritersOfOneFileLoseNoUpdate) {
  test::TempDir dir;
  const std::string ini = dir.file("c.ini");
  constexpr int kThreads = 4;
  constexpr int kKeysEach = 25;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&ini, t] {
      for (int k = 0; k < kKeysEach; ++k) {
        // The result is not checked here; the reads after the join check every key.
        profileWriteInt(ini, "T" + std::to_string(t), "k" + std::to_string(k), t * 100 + k);
      }
    });
  }
  for (auto& w : writers) w.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kKeysEach; ++k) {
      EXPECT_EQ(profileReadInt(ini, "T" + std::to_string(t), "k" + std::to_string(k), -1),
                t * 100 + k);
    }
  }
}

}  // namespace
}  // namespace zor::platform
