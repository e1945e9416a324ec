// The product digits packed into section 18, and where backup files go.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "nv/backup_directory.h"
#include "nv/nv_sections.h"
#include "temp_dir.h"

namespace zor::test {
namespace {

namespace fs = std::filesystem;

// Fills a 24-byte section with the sentinel 0xAB so that any byte the packer touches outside its
// range shows up. Each packed byte holds two digits as hex nibbles, so "35123456789012" becomes
// 0x35, 0x12 and so on, seven bytes at offsets 8 to 14.
TEST(ProductDigits, PackedTwoAByteFromOffsetEight) {
  std::vector<uint8_t> section(24, 0xAB);
  nv::ProductDigits digits;
  // memcpy copies digits.size() characters with no terminator, and the literal supplies the 14
  // digits that fill the seven checked bytes.
  std::memcpy(digits.data(), "35123456789012", digits.size());
  nv::packProductDigits(section, digits);
  const std::vector<uint8_t> packed(section.begin() + 8, section.begin() + 15);
  EXPECT_EQ(packed, (std::vector<uint8_t>{0x35, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12}));
  EXPECT_EQ(section[7], 0xAB);
  EXPECT_EQ(section[15], 0xAB) << "nothing outside bytes 8 to 14 changes";
}

// A production text from the phone becomes a folder name only when it is a plain name. Traversal,
// an empty text and a line break all go to the shared "others" folder.
TEST(BackupDirectory, ThePhonesOwnFolderOrOthers) {
  TempDir data;
  const std::string root = data.file("Backup");
  struct Case {
    std::string production;
    std::string writesTo;
  };
  const Case cases[] = {
      {"A1B2-line 3", root + "/A1B2-line 3"},
      // A text from the phone never names a place outside Backup.
      {"../../etc", root + "/others"},
      {"..", root + "/others"},
      {"", root + "/others"},
      {"a\nb", root + "/others"},
  };
  for (const Case& c : cases) {
    // Each case builds a fresh BackupDirectory over the same data root, so folders made by earlier
    // cases stay on disk.
    const nv::BackupDirectory directory(data.path().string(), c.production);
    EXPECT_EQ(directory.forWriting(), c.writesTo) << c.production;
    EXPECT_TRUE(fs::is_directory(c.writesTo)) << "made with its parents";
  }
}

// Here Backup/A1B2 is a file, so the phone's own folder cannot exist. Reading then finds nothing
// until a write has fallen back to "others" and created it.
TEST(BackupDirectory, AFolderThatCannotBeMadeFallsBackToOthers) {
  TempDir data;
  fs::create_directories(data.file("Backup"));
  writeFile(data.file("Backup/A1B2"), "a file where the folder should be");
  const nv::BackupDirectory directory(data.path().string(), "A1B2");
  EXPECT_EQ(directory.forReading(), std::nullopt) << "nothing to read, nothing made";
  EXPECT_EQ(directory.forWriting(), data.file("Backup/others"));
  EXPECT_EQ(directory.forReading(), data.file("Backup/others"));

  // When Backup itself is a file, neither the own folder nor "others" can be made, and forWriting
  // reports that with nullopt.
  TempDir blocked;
  writeFile(blocked.file("Backup"), "not a folder either");
  EXPECT_EQ(nv::BackupDirectory(blocked.path().string(), "A1B2").forWriting(), std::nullopt);
}

// forReading checks the disk on every call: the same object answers "others" first and then the
// own folder once it exists.
TEST(BackupDirectory, ReadsFromItsOwnFolderBeforeOthers) {
  TempDir data;
  fs::create_directories(data.file("Backup/others"));
  const nv::BackupDirectory directory(data.path().string(), "A1B2");
  EXPECT_EQ(directory.forReading(), data.file("Backup/others"));
  fs::create_directories(data.file("Backup/A1B2"));
  EXPECT_EQ(directory.forReading(), data.file("Backup/A1B2"));
}

// Only regular files whose names end in the extension count, and the smallest name wins. Here
// "c00301a0.rad" sorts before "c01201b7.rad". The directory "a.rad" would sort first but is
// skipped, and "x.rad.part12" does not end in ".rad".
TEST(BackupDirectory, FirstFileOfAnExtensionInNameOrder) {
  TempDir data;
  for (const char* name : {"c01201b7.rad", "c00301a0.rad", "c00101aa.pat", "x.rad.part12"})
    writeFile(data.file(name), "x");
  fs::create_directory(data.file("a.rad"));
  EXPECT_EQ(nv::firstFileWithExtension(data.path().string(), ".rad"), data.file("c00301a0.rad"));
  EXPECT_EQ(nv::firstFileWithExtension(data.path().string(), ".ime"), std::nullopt);
}

}  // namespace
}  // namespace zor::test
