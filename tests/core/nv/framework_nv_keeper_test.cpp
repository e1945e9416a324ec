// The NV keeper's backup and restore over fake libraries and a scripted
// boot ROM: where each section comes from, the files it keeps, the texts of
// a failed restore.
#include "nv/framework_nv_keeper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "boot_rom_phone.h"
#include "fake_nv_libraries.h"
#include "nv/station_nv_keepers.h"
#include "temp_dir.h"

namespace zor::test {
namespace {

namespace fs = std::filesystem;

// Port number 41 gives the backup files their c41 names.
constexpr const char* kPort = "COM41";

// `size` bytes after the first word of the block at `address` and the
// blocks after it.
std::vector<uint8_t> dataOf(const FakeNvPhone& phone, uint32_t address, size_t size) {
  // Whole blocks are appended, stepping by kNvBlockBytes, until at least size + 4 bytes are
  // gathered. Only the first block's leading word is then skipped; for 6864 bytes, four 2048-byte
  // blocks give 8192.
  std::vector<uint8_t> area;
  for (uint32_t at = address; area.size() < size + 4; at += nv::kNvBlockBytes)
    area.insert(area.end(), phone.blocks.at(at).begin(), phone.blocks.at(at).end());
  return {area.begin() + 4, area.begin() + 4 + static_cast<long>(size)};
}

class Keeper : public ::testing::Test {
 protected:
  // Every block is valid, and sections 18, 19 and 0 are served with the sizes dva1_12 writes: 24,
  // 132 and 6864.
  Keeper() {
    for (uint32_t address : nv::kRadioBlocks) phone_.setBlock(address, 0x10);
    phone_.setBlock(nv::kPatchBlock, 0x20);
    phone_.setDigits("35123456789012");
    phone_.setSection(18, 24, 0x30);
    phone_.setSection(19, 132, 0x40);
    phone_.setSection(0, 6864, 0x50);
  }

  nv::FrameworkNvKeeper& keeper() {
    // The keeper is built on first use, so a test can change phone_ before the framework starts.
    if (!keeper_)
      keeper_ = std::make_unique<nv::FrameworkNvKeeper>(FakeNvPhone::calls(), data_.path().string(),
                                                        kTimings);
    return *keeper_;
  }
  NvJobLink job() {
    NvJobLink link;
    link.portName = kPort;
    link.progress = [this](uint16_t value) { progress_.push_back(value); };
    link.running = [] { return true; };
    return link;
  }
  void backup() {
    // beginJob is called before every backup.
    keeper().beginJob();
    keeper().backup(job());
  }
  std::vector<std::string> filesIn(const std::string& folder) const {
    std::vector<std::string> names;
    std::error_code error;
    // With the error_code overload, a missing folder yields an empty list instead of throwing.
    for (const auto& entry : fs::directory_iterator(data_.file(folder), error))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static constexpr nv::KeeperTimings kTimings{{.powerOnMs = 1500, .readSliceMs = 100}, 400};
  // Declared before keeper_, phone_ outlives it, so the keeper's destructor can still reach
  // current() when it stops the framework.
  FakeNvPhone phone_;
  TempDir data_;
  std::unique_ptr<nv::FrameworkNvKeeper> keeper_;
  std::vector<uint16_t> progress_;
};

TEST_F(Keeper, StartsTheFrameworkOnceAndStopsIt) {
  keeper();
  EXPECT_EQ(phone_.started, 1);
  EXPECT_EQ(phone_.inits, 1);
  // Destroying the keeper stops the framework.
  keeper_.reset();
  EXPECT_EQ(phone_.stopped, 1);
}

TEST_F(Keeper, BootRomSectionsAndTheRestFromTheTestProcess) {
  BootRomPhone bootRom(kPort);
  backup();
  const nv::NvSections& sections = keeper().sections();
  EXPECT_TRUE(sections.allPresent());
  EXPECT_EQ(phone_.nvOpen, 0) << "every open nvstore link closed";
  EXPECT_EQ(sections.radio.bytes, dataOf(phone_, nv::kRadioBlocks[0], 6864));
  EXPECT_EQ(sections.patch.bytes, dataOf(phone_, nv::kPatchBlock, 132));
  // Radio and patch came from valid blocks, so only section 18 was read from the test process.
  EXPECT_EQ(phone_.sectionsRead, std::vector<uint8_t>{18}) << "only what the boot ROM lacked";
  auto expectedImei = phone_.sections[18];
  // The 14 digits are packed two per byte, so "35123456789012" becomes 35 12 34 56 78 90 12,
  // stored at bytes 8 to 14 of the IMEI section.
  const uint8_t packed[] = {0x35, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12};
  std::copy(std::begin(packed), std::end(packed), expectedImei.begin() + 8);
  EXPECT_EQ(sections.imei.bytes, expectedImei);
  // The folder is named by the production text A1B2 and the files by port number 41.
  EXPECT_EQ(filesIn("Backup/A1B2"), (std::vector<std::string>{"c41.ime", "c41.pat", "c41.rad"}));
  EXPECT_EQ(phone_.fileDirectory, "") << "the thread's file directory is given back";
}

TEST_F(Keeper, InvalidBlocksLeaveTheirSectionsToTheTestProcess) {
  BootRomPhone bootRom(kPort);
  phone_.setBlock(nv::kRadioBlocks[0], 0x10, false);
  phone_.setBlock(nv::kPatchBlock, 0x20, false);
  phone_.setDigits("35123456789012", false);
  backup();
  EXPECT_TRUE(keeper().sections().allPresent());
  // With every block invalid, all three sections come from the test process, in the order 18, 19,
  // 0.
  EXPECT_EQ(phone_.sectionsRead, (std::vector<uint8_t>{18, 19, 0}));
  EXPECT_EQ(keeper().sections().imei.bytes, phone_.sections[18]) << "bytes 8-14 as read";
}

TEST_F(Keeper, WithoutProductionTextNothingIsKept) {
  // With InitNVComm failing there is no production text, so no section is read or kept.
  phone_.opens = false;
  backup();
  EXPECT_FALSE(keeper().hasSections());
  EXPECT_TRUE(phone_.sectionsRead.empty());
}

TEST_F(Keeper, ANeverWakingPhoneLeavesTheBackupFilesToSupplySections) {
  BootRomPhone bootRom(kPort, BootRomPhone::Kind::kSilent);
  phone_.setBlock(nv::kRadioBlocks[0], 0x10, false);  // section 0 cannot come from the ROM
  fs::create_directories(data_.file("Backup/A1B2"));
  const std::string saved(6864, '\x5A');
  // These files are not named c41, yet the radio file is used, so saved files are picked here by
  // extension.
  writeFile(data_.file("Backup/A1B2/c00501aa.rad"), saved);
  writeFile(data_.file("Backup/A1B2/c00501ab.ime"), "short");
  backup();
  const nv::NvSections& sections = keeper().sections();
  EXPECT_TRUE(sections.radio.present);
  EXPECT_EQ(sections.radio.bytes, std::vector<uint8_t>(saved.begin(), saved.end()));
  EXPECT_TRUE(sections.patch.present) << "from the boot ROM";
  EXPECT_FALSE(sections.imei.present) << "a short file is refused";
  EXPECT_EQ(bootRom.wakes(), 9) << "3 handshakes of 3 attempts";
}

TEST_F(Keeper, RestorePowersOnWakesAndWritesTheSectionsBack) {
  struct Case {
    const char* name;
    BootRomPhone::Kind afterDownload;
    int failWritesFrom;
    std::optional<std::string> failure;
    std::vector<uint16_t> progress;
  };
  // Covers a clean restore, a restore whose second section write fails with progress stuck at
  // 0xFF5E, and a phone that never powers on.
  const Case cases[] = {
      {"restored", BootRomPhone::Kind::kOff, -1, std::nullopt, {0xFF52, 0xFF5A, 0xFF5E, 0xFF63}},
      {"second section refused",
       BootRomPhone::Kind::kOff,
       1,
       nv::kRestoreFailed,
       {0xFF52, 0xFF5A, 0xFF5E, 0xFF5E, 0xFF5E}},
      {"never powers on",
       BootRomPhone::Kind::kSilent,
       -1,
       nv::kPowerOnFailed,
       {0xFF52, 0xFF57, 0xFF59}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The inner scope destroys this phone so that restarted can plug the same port again.
      BootRomPhone bootRom(kPort);
      backup();
    }
    ASSERT_TRUE(keeper().hasSections());
    BootRomPhone restarted(kPort, c.afterDownload);
    // restart turns the phone off, so restore has to power it on before waking it.
    restarted.restart();
    phone_.failWritesFrom = c.failWritesFrom;
    // Resetting writes makes failWritesFrom count from this restore only.
    phone_.writes = 0;
    phone_.written.clear();
    progress_.clear();
    EXPECT_EQ(keeper().restore(job()), c.failure);
    EXPECT_EQ(progress_, c.progress);
    if (!c.failure) {
      const nv::NvSections& kept = keeper().sections();
      // Each section is written back exactly as kept.
      EXPECT_EQ(phone_.written[18], kept.imei.bytes);
      EXPECT_EQ(phone_.written[19], kept.patch.bytes);
      EXPECT_EQ(phone_.written[0], kept.radio.bytes);
    }
  }
}

TEST_F(Keeper, AFunctionTheResolverCannotFindFailsItsStep) {
  BootRomPhone bootRom(kPort);
  phone_.missing = {"dv04_25SetParametersFileDirectory"};
  backup();
  EXPECT_TRUE(keeper().sections().allPresent()) << "the sections were read";
  // Without a file directory, every dva1_13 file write fails.
  EXPECT_TRUE(filesIn("Backup/A1B2").empty()) << "but never written to the current directory";
  EXPECT_EQ(bootRom.wakes(), 3) << "each of the 3 attempts failed at its files";
}

TEST(StationNvKeepers, WithoutTheLibrariesTheWorkersKeepNothing) {
  TempDir programs;
  // ZOR_PROGRAMS points at an empty directory, so the libraries are absent.
  ScopedEnv env("ZOR_PROGRAMS", programs.path().string());
  EXPECT_FALSE(nv::NvLibraries::present(programs.path().string()));
  std::string why;
  EXPECT_EQ(nv::NvLibraries::load(programs.path().string(), &why), nullptr);
  EXPECT_NE(why.find("nvstore.so"), std::string::npos) << why;
  // stationNvKeepers returns a factory; called here, it yields a NoNvKeeper because the libraries
  // are missing.
  auto keeper = nv::stationNvKeepers()();
  EXPECT_NE(dynamic_cast<NoNvKeeper*>(keeper.get()), nullptr);
}

}  // namespace
}  // namespace zor::test
