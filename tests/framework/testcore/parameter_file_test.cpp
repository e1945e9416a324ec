// Parameter files: the name the writer forms, and every check of the reader.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "temp_dir.h"
#include "testcore_library.h"
#include "zor/framework/testcore.h"

namespace zor::test {
namespace {

namespace fs = std::filesystem;

// A section image of `size` bytes with version 0x01, a good signature and
// its checksum in byte 0.
std::vector<uint8_t> sectionImage(size_t size) {
  // Each byte starts as i*7+3 truncated to a byte (byte 2 is 17, byte 40 is 283 & 0xFF = 27). Byte
  // 1, bytes 4 to 7 and byte 0 are then overwritten.
  std::vector<uint8_t> image(size);
  for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
  image[1] = 0x01;
  const uint32_t signature = framework::kSectionSignature;
  // The signature is written only when the image has 8 or more bytes. A 6-byte image keeps pattern
  // bytes there and so has no signature.
  if (size >= 8) std::memcpy(image.data() + 4, &signature, 4);
  uint8_t sum = 0;
  // The checksum is the sum, modulo 256, of bytes 1 to size-1. It is computed last, so it covers
  // the version and signature already written.
  for (size_t i = 1; i < size; ++i) sum = static_cast<uint8_t>(sum + image[i]);
  image[0] = sum;
  return image;
}

// Builds "c", the number as three decimal digits, then byte 1 and byte 0 as two lowercase hex
// digits each, then the extension. Number 5 with version 0x01 and byte 0 0xA7 gives c00501a7.bat.
std::string nameOf(const std::vector<uint8_t>& image, int number, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "c%03d%02x%02x%s", number, image[1], image[0], extension);
  return name;
}

class ParameterFile : public ::testing::Test {
 protected:
  uint32_t write(const std::vector<uint8_t>& image, uint16_t number, const char* extension) {
    return writeFile(0, 0, number, image.data(), static_cast<uint16_t>(image.size()), extension);
  }
  uint32_t read(const std::string& name, std::vector<uint8_t>& buffer) {
    return readFile(name.c_str(), buffer.data(), static_cast<uint16_t>(buffer.size()));
  }
  std::vector<std::string> filesHere() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      names.push_back(entry.path().filename().string());
    return names;
  }

  // dir_ is declared before inside_, so the directory exists before the chdir and is removed only
  // after inside_ has gone back out of it.
  TempDir dir_;
  InWorkingDirectory inside_{dir_.path().string()};
  Dv04WriteParametersFileFn writeFile =
      testcore<Dv04WriteParametersFileFn>("dv04_04WriteParametersFile");
  Dv04ReadParametersFileFn readFile =
      testcore<Dv04ReadParametersFileFn>("dv04_05ReadParametersFile");
};

TEST_F(ParameterFile, WrittenUnderItsNumberVersionAndChecksumAndReadBack) {
  const auto image = sectionImage(64);
  ASSERT_EQ(write(image, 5, ".bat"), 0u);
  const std::string name = nameOf(image, 5, ".bat");
  EXPECT_EQ(filesHere(), std::vector<std::string>{name}) << "no temporary file is left";
  EXPECT_EQ(fs::file_size(name), 64u) << "the raw image, no header of its own";

  std::vector<uint8_t> back(64);
  EXPECT_EQ(read(name, back), 0u);
  EXPECT_EQ(back, image);
}

TEST_F(ParameterFile, NameFormOfTheExample) {
  auto image = sectionImage(16);
  image[1] = 0x01;
  image[0] = 0xA7;  // the name carries byte 0 as it stands
  ASSERT_EQ(write(image, 5, ".bat"), 0u);
  EXPECT_TRUE(fs::exists("c00501a7.bat"));
}

TEST_F(ParameterFile, AnImageWithoutTheSignatureIsNotWritten) {
  auto image = sectionImage(16);
  // The signature is broken while the checksum is kept. The write must be refused and leave no
  // file at all, not even a partial one.
  image[4] ^= 0xFF;
  EXPECT_EQ(write(image, 5, ".bat"), 0x0404F500u);
  EXPECT_TRUE(filesHere().empty());
  EXPECT_EQ(write(sectionImage(6), 5, ".bat"), 0x0404F500u) << "too short for a signature";
}

TEST_F(ParameterFile, AFailedWriteKeepsTheGoodFile) {
  const auto image = sectionImage(32);
  ASSERT_EQ(write(image, 9, ".rad"), 0u);
  const std::string name = nameOf(image, 9, ".rad");
  // The new file is written beside the good one first: block that place.
  fs::create_directory(name + ".part" + std::to_string(::getpid()));
  auto changed = image;
  changed[20] ^= 0x55;  // same name: byte 0 is not recomputed here
  // The write fails with its own code, and reading the name still returns the first image byte for
  // byte.
  EXPECT_EQ(write(changed, 9, ".rad"), 0x0404F000u);
  std::vector<uint8_t> back(32);
  EXPECT_EQ(read(name, back), 0u);
  EXPECT_EQ(back, image);
}

TEST_F(ParameterFile, EachThreadWritesAndReadsInItsOwnDirectory) {
  auto setDirectory =
      testcore<Dv04SetParametersFileDirectoryFn>("dv04_25SetParametersFileDirectory");
  const auto image = sectionImage(32);
  const std::string name = nameOf(image, 12, ".rad");
  TempDir own[2];
  std::thread threads[2];
  uint32_t results[2][2] = {};
  for (int i = 0; i < 2; ++i) {
    // i is captured by value because the loop changes it. own and results are safe by reference
    // because both threads are joined before they go out of scope.
    threads[i] = std::thread([&, i] {
      setDirectory(own[i].path().c_str());
      results[i][0] = write(image, 12, ".rad");
      std::vector<uint8_t> back(32);
      results[i][1] = read(name, back);
      // Naming "" before the thread ends puts it back on the current directory.
      setDirectory("");
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(results[i][0], 0u);
    EXPECT_EQ(results[i][1], 0u) << "a plain name is read from the thread's directory";
    EXPECT_TRUE(fs::exists(own[i].path() / name));
  }
  EXPECT_TRUE(filesHere().empty()) << "the current directory is left alone";
  ASSERT_EQ(write(image, 12, ".rad"), 0u) << "this thread never named a directory";
  EXPECT_TRUE(fs::exists(name));
}

TEST_F(ParameterFile, ReaderChecksGiveTheirErrors) {
  const auto image = sectionImage(32);
  ASSERT_EQ(write(image, 7, ".ime"), 0u);
  const std::string good = nameOf(image, 7, ".ime");
  const std::string bytes(image.begin(), image.end());

  // Creates parent directories so a file can carry the good name inside a subdirectory such as
  // short/. It returns the name so the call can sit directly in the case table.
  auto withBytes = [&](const std::string& name, std::string content) {
    if (fs::path(name).has_parent_path()) fs::create_directories(fs::path(name).parent_path());
    zor::test::writeFile(name, content);
    return name;
  };
  auto changed = [&](size_t at, uint8_t value) {
    std::string copy = bytes;
    copy[at] = static_cast<char>(value);
    return copy;
  };
  char wrongChecksumName[32];
  // Byte 0 + 1, wrapped at 256 by the cast, so the name's checksum no longer matches the content.
  std::snprintf(wrongChecksumName, sizeof wrongChecksumName, "c007%02x%02x.ime", image[1],
                static_cast<uint8_t>(image[0] + 1));
  char wrongVersionName[32];
  // The name says version 02, while the content carries 0x01.
  std::snprintf(wrongVersionName, sizeof wrongVersionName, "c00702%02x.ime", image[0]);

  struct Case {
    std::string name;
    uint16_t size;
    uint32_t expected;
  };
  const Case cases[] = {
      {"c0070000.ime", 32, 0x0405F000u},  // no such file
      {withBytes("short/" + good, bytes.substr(0, 31)), 32, 0x0405F100u},
      {withBytes(wrongChecksumName, bytes), 32, 0x0405F300u},
      {withBytes(wrongVersionName, bytes), 32, 0x0405F400u},
      {withBytes("x" + good.substr(1), bytes), 32, 0x0405F800u},
      {withBytes("u" + good.substr(1), bytes), 32, 0x0405F900u},
      // A changed signature also breaks the checksum, the later check.
      {withBytes("sig/" + good, changed(5, 0x00)), 32, 0x0405F300u},
      {withBytes("c0070101.ime", std::string("\x01\x01\x00\x00\x00\x00\x00\x00", 8)), 8,
       0x0405F500u},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> buffer(c.size);
    EXPECT_EQ(read(c.name, buffer), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace zor::test
