// paramdata against the simulated phone's parameter manager, through the
// loader: transfers in 3000-byte chunks, the section context, the default
// copy, refusals, and parameter files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "station_framework.h"
#include "temp_dir.h"
#include "zor/framework/paramdata.h"

namespace zor::test {
namespace {

constexpr uint8_t kBigSection = 5;      // 7000 bytes
constexpr uint8_t kNoDefaultCopy = 7;   // default address 0xFFFFFFFF
constexpr uint8_t kMissingSection = 9;  // unknown to the phone

// The phone gets four sections; sections 9 and 40 are in neither list, so the phone does not know
// them, and wrongUpdateAnswer makes it answer the update with another operation type.
sim::TestProcessConfig withSections(bool wrongUpdateAnswer = false) {
  sim::TestProcessConfig config;
  config.calibration.sections = {{.number = 0, .sizeBytes = 6864},
                                 {.number = 18, .sizeBytes = 24},
                                 {.number = kBigSection, .sizeBytes = 7000},
                                 {.number = kNoDefaultCopy, .sizeBytes = 64, .defaultCopy = false}};
  config.calibration.wrongUpdateAnswer = wrongUpdateAnswer;
  return config;
}

// Only memory reads are kept, in the order the phone received them, so the tests can check how a
// transfer was chunked.
std::vector<uint32_t> readSizes(const sim::TestProcessPhone& phone) {
  std::vector<uint32_t> sizes;
  for (const auto& request : phone.memoryRequests())
    if (!request.write) sizes.push_back(request.size);
  return sizes;
}

// Each test binds the paramdata exports by name; the buffer of 0xFFFF zero bytes is large enough
// for any section size a uint16_t can give.
class ParamdataE2E : public ::testing::Test {
 protected:
  StationFramework& fw = StationFramework::instance();
  Dva1SectionTransferFn readAdjusted =
      fw.bind<Dva1SectionTransferFn>("paramdata", "dva1_11ReadAdjustedParameters");
  Dva1SectionTransferFn writeAdjusted =
      fw.bind<Dva1SectionTransferFn>("paramdata", "dva1_12WriteAdjustedParameters");
  Dva1SectionTransferFn readDefault =
      fw.bind<Dva1SectionTransferFn>("paramdata", "dva1_16ReadDefaultParameters");
  Dva1ReadSizeAndRamAddressFn locate =
      fw.bind<Dva1ReadSizeAndRamAddressFn>("paramdata", "dva1_01ReadSizeAndRamAddress");
  Dva1UpdateSectionFn update = fw.bind<Dva1UpdateSectionFn>("paramdata", "dva1_03UpdateSection");
  Dva1ResetContextFn reset = fw.bind<Dva1ResetContextFn>("paramdata", "dva1_05ResetContext");
  // The buffer starts zeroed so the comparisons below see only what a transfer wrote.
  std::vector<uint8_t> buffer = std::vector<uint8_t>(0xFFFF, 0);
};

// 7000 bytes go in chunks of at most 3000, 3000 + 3000 + 1000, and the buffer must then match the
// phone's RAM image of the section byte for byte.
TEST_F(ParamdataE2E, ASectionOf7000BytesIsReadIn3000_3000_1000) {
  PhoneOnLink link(withSections());
  ASSERT_EQ(readAdjusted(kTimeoutMs, buffer.data(), kBigSection), 0u);
  EXPECT_EQ(readSizes(link.phone()), (std::vector<uint32_t>{3000, 3000, 1000}));
  // The second argument false selects the RAM image and true the flash copy, as the default-copy
  // and write tests use them.
  const auto image = link.phone().sectionImage(kBigSection, false);
  ASSERT_EQ(image.size(), 7000u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), buffer.begin()));
}

// Locating section 0 asks the phone once; a second locate is answered from the context without a
// new status request, with the same size and address.
TEST_F(ParamdataE2E, SizeAndAddressAreAskedOnceUntilTheContextIsReset) {
  PhoneOnLink link(withSections());
  uint16_t size = 0;
  uint32_t address = 0;
  ASSERT_EQ(locate(kTimeoutMs, 0, &size, &address), 0u);
  EXPECT_EQ(size, 6864);
  EXPECT_NE(address, 0u);
  uint16_t again = 0;
  uint32_t sameAddress = 0;
  ASSERT_EQ(locate(kTimeoutMs, 0, &again, &sameAddress), 0u);
  EXPECT_EQ(link.phone().sectionStatusRequests(), 1) << "the second answer is the context's";
  EXPECT_EQ(again, size);
  EXPECT_EQ(sameAddress, address);

  // Resetting the context makes the next locate ask the phone again, so the status count reaches
  // 2.
  ASSERT_EQ(reset(0), 0u);
  ASSERT_EQ(locate(kTimeoutMs, 0, &size, &address), 0u);
  EXPECT_EQ(link.phone().sectionStatusRequests(), 2);

  // A restarted phone's background-loop message resets the context too.
  link.phone().restart();
  // These outputs of the background-loop call are not checked; the call is made only for its
  // effect on the paramdata context.
  uint32_t testMode = 0, mode = 0, v0 = 0, v1 = 0, format = 0, key[4] = {};
  ASSERT_EQ(fw.bind<Dv11BackgroundLoopFn>("testmain", "dv11_02ReleaseComBackgroundLoop")(
                kTimeoutMs, &testMode, &mode, &v0, &v1, key, &format),
            0u);
  ASSERT_EQ(locate(kTimeoutMs, 0, &size, &address), 0u);
  EXPECT_EQ(link.phone().sectionStatusRequests(), 3);
}

// The section without a default copy reads as success with no memory request at all; section 18 is
// then read from the phone's flash copy.
TEST_F(ParamdataE2E, DefaultCopyIsReadFromFlashAndNotAtAllWithout) {
  PhoneOnLink link(withSections());
  EXPECT_EQ(readDefault(kTimeoutMs, buffer.data(), kNoDefaultCopy), 0u);
  EXPECT_TRUE(link.phone().memoryRequests().empty()) << "0xFFFFFFFF: nothing read";
  ASSERT_EQ(readDefault(kTimeoutMs, buffer.data(), 18), 0u);
  const auto flash = link.phone().sectionImage(18, true);
  EXPECT_TRUE(std::equal(flash.begin(), flash.end(), buffer.begin()));
}

// The section is read, one byte is changed, and the 24 bytes are written back; both the RAM image
// and the flash copy must then hold the changed bytes.
TEST_F(ParamdataE2E, WrittenSectionReachesRamAndFlash) {
  PhoneOnLink link(withSections());
  ASSERT_EQ(readAdjusted(kTimeoutMs, buffer.data(), 18), 0u);
  buffer[10] ^= 0x5A;
  ASSERT_EQ(writeAdjusted(kTimeoutMs, buffer.data(), 18), 0u);
  const std::vector<uint8_t> written(buffer.begin(), buffer.begin() + 24);
  EXPECT_EQ(link.phone().sectionImage(18, false), written);
  EXPECT_EQ(link.phone().sectionImage(18, true), written) << "updated from the RAM image";
}

// Each refusal is checked as an exact word and must not be turned into 0.
TEST_F(ParamdataE2E, RefusalsGiveTheirWords) {
  PhoneOnLink link(withSections(/*wrongUpdateAnswer=*/true));
  std::vector<uint8_t> empty(64, 0);
  // Writing section 0 from a 64-byte buffer is refused before any status request reaches the
  // phone.
  EXPECT_EQ(writeAdjusted(kTimeoutMs, empty.data(), 0), 0x640C0700u);
  EXPECT_EQ(link.phone().sectionStatusRequests(), 0) << "nothing sent";
  EXPECT_EQ(update(kTimeoutMs, 1, 0), 0x64030100u) << "answered with another operation type";
  // Section 40 is not in the phone's list, so the read and the locate both fail with their own
  // words.
  EXPECT_EQ(readAdjusted(kTimeoutMs, buffer.data(), 40), 0x640B0200u) << "section 40";
  uint16_t size = 0;
  uint32_t address = 0;
  EXPECT_EQ(locate(kTimeoutMs, 40, &size, &address), 0x64010200u);
}

TEST_F(ParamdataE2E, UnknownSectionAndALinkThatDrops) {
  {
    PhoneOnLink link(withSections());
    // The update confirm carries the right type; the status then reports an
    // empty section, whose transfer is refused before anything is sent.
    EXPECT_EQ(readAdjusted(kTimeoutMs, buffer.data(), kMissingSection), 0x0B240100u);
    EXPECT_TRUE(link.phone().memoryRequests().empty());
  }
  {
    // The phone drops off the link after two answers, and the 1000 ms time-out lets the read give
    // up quickly.
    PhoneOnLink link(withSections(), sim::TestProcessFaults{.unplugAfterAnswers = 2});
    const uint32_t result = readAdjusted(1000, buffer.data(), kBigSection);
    EXPECT_NE(result, 0u);
    // Only the low byte of the error word is checked; it must equal HML_TIMEOUT. The word is
    // printed in hex on failure.
    EXPECT_EQ(result & 0xFF, HML_TIMEOUT) << std::hex << result;
  }
}

// The parameter file is written relative to the working directory, so the test moves into a
// temporary directory and returns to the one saved in previous at the end.
TEST_F(ParamdataE2E, ParameterFilesAreNamedAndCheckedAsTheBackupNeedsThem) {
  PhoneOnLink link(withSections());
  TempDir dir;
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  ASSERT_EQ(readAdjusted(kTimeoutMs, buffer.data(), 18), 0u);
  auto writeFile = fw.bind<Dva1WriteFileParametersFn>("paramdata", "dva1_13WriteFileParameters");
  auto readFile = fw.bind<Dva1ReadFileParametersFn>("paramdata", "dva1_14ReadFileParameters");
  EXPECT_EQ(writeFile(12, buffer.data(), 24, 18), 0u);
  char name[32];
  // The file name is spelled from the section's first two bytes as two hex digits each, buffer[1]
  // before buffer[0]: bytes 34,12 would give c0121234.ime.
  std::snprintf(name, sizeof name, "c012%02x%02x.ime", buffer[1], buffer[0]);
  EXPECT_TRUE(std::filesystem::exists(name)) << name;
  std::vector<uint8_t> back(24);
  EXPECT_EQ(readFile(name, back.data(), 24, 0), 0u);
  EXPECT_EQ(back, std::vector<uint8_t>(buffer.begin(), buffer.begin() + 24));
  // Asking 25 bytes from the 24-byte file is refused with its own word.
  EXPECT_EQ(readFile(name, back.data(), 25, 0), 0x0405F100u) << "one byte short";
  EXPECT_EQ(writeFile(12, buffer.data(), 24, 40), 0x640D0200u) << "kind 40";

  // vg_Prefixe is a data symbol, not a function; it is fetched through the function-pointer binder
  // and then read as an array of C strings.
  auto* extensions = static_cast<const char**>(
      reinterpret_cast<void*>(fw.bind<void (*)()>("paramdata", "vg_Prefixe")));
  EXPECT_STREQ(extensions[23], ".bk");
  EXPECT_STREQ(extensions[4], ".sr");
  ASSERT_EQ(::chdir(previous), 0);
}

}  // namespace
}  // namespace zor::test
