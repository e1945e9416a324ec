// The station's NV keeper with the build's nvstore.so, modstarter.so and
// framework against a phonesim NXP5209 phone that never wakes: what the
// backup files of an earlier backup supply, and what they may not. The
// keeper runs in this process with short handshake times.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "nv/framework_nv_keeper.h"
#include "program_run.h"
#include "temp_dir.h"

namespace zor::test {
namespace {

namespace fs = std::filesystem;

constexpr nv::KeeperTimings kShort{{.powerOnMs = 400, .readSliceMs = 100}, 300};

// A checked section image of `size` bytes and the parameter file name the
// station would give it for COM60.
std::string sectionImage(size_t size) {
  std::string image(size, '\0');
  for (size_t i = 8; i < size; ++i) image[i] = static_cast<char>(i * 5 + 1);
  image[1] = 1;
  const uint32_t signature = 0x31323334;
  std::memcpy(image.data() + 4, &signature, 4);
  uint8_t sum = 0;
  for (size_t i = 1; i < size; ++i) sum = static_cast<uint8_t>(sum + image[i]);
  image[0] = static_cast<char>(sum);
  return image;
}
std::string fileName(const std::string& image, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "c060%02x%02x%s", static_cast<uint8_t>(image[1]),
                static_cast<uint8_t>(image[0]), extension);
  return name;
}

class NvKeeperFiles : public ::testing::Test {
 protected:
  std::string env() const { return "ZOR_SERIALCOMM='" + home_.file("serialcomm") + "' "; }

  // A phone on COM60 that never wakes and whose section-0 blocks are not
  // valid: only backup files can supply section 0.
  void SetUp() override {
    phone_ = std::make_unique<BackgroundProgram>(
        home_.path().string(), env(), PHONESIM_PATH,
        "--phones 1 --platform 0 --mode usb --usb-base 60 --never-wakes 1 "
        "--nv-block 1:section0:invalid",
        home_.file("phonesim.out"));
    ASSERT_TRUE(phone_->waitForOutput("ready")) << phone_->output();
    libraries_ = nv::NvLibraries::load(ZOR_PROGRAMS_DIR, &why_);
    ASSERT_TRUE(libraries_) << why_;
  }

  NvJobLink job() {
    NvJobLink link;
    link.portName = "COM60";
    link.progress = [](uint16_t) {};
    link.running = [] { return true; };
    return link;
  }

  TempDir home_;
  ScopedEnv map_{"ZOR_SERIALCOMM", home_.file("serialcomm")};
  ScopedEnv programs_{"ZOR_PROGRAMS", ZOR_PROGRAMS_DIR};
  ScopedEnv data_{"ZOR_HOME", home_.path().string()};  // the loader's trace files
  std::unique_ptr<BackgroundProgram> phone_;
  std::shared_ptr<nv::NvLibraries> libraries_;
  std::string why_;
};

TEST_F(NvKeeperFiles, OnlyAWholeBackupFileSuppliesItsSection) {
  const std::string good = sectionImage(6864);
  std::string corrupt = good;
  corrupt[100] = static_cast<char>(corrupt[100] ^ 0x01);
  struct Case {
    const char* name;
    std::string bytes;
    bool supplies;
  };
  const Case cases[] = {
      {"whole", good, true},
      {"one byte short", good.substr(0, good.size() - 1), false},
      {"a byte changed", corrupt, false},
  };
  nv::FrameworkNvKeeper keeper(libraries_, home_.path().string(), kShort);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home_.file("Backup"));
    fs::create_directories(home_.file("Backup/NXP5209-LOT01"));
    writeFile(home_.file("Backup/NXP5209-LOT01/" + fileName(good, ".rad")), c.bytes);
    keeper.beginJob();
    keeper.backup(job());
    const nv::NvSections& sections = keeper.sections();
    EXPECT_EQ(keeper.productionText(), "NXP5209-LOT01");
    EXPECT_EQ(sections.radio.present, c.supplies);
    if (c.supplies) {
      EXPECT_EQ(std::string(sections.radio.bytes.begin(), sections.radio.bytes.end()), good);
    }
    EXPECT_TRUE(sections.patch.present) << "from the boot ROM";
    EXPECT_FALSE(sections.imei.present) << "only the test process has it";
  }
  // The phone does not answer the power-on either.
  EXPECT_EQ(keeper.restore(job()), std::string(nv::kPowerOnFailed));
}

}  // namespace
}  // namespace zor::test
