#include "nv/framework_nv_keeper.h"

#include <array>
#include <cstring>

#include "log/run_log.h"
#include "nv/backup_directory.h"
#include "zor/framework/testmain.h"

namespace zor::nv {
namespace {

constexpr int kProductionTextBytes = 160;
constexpr int kFrameworkAttempts = 3;
constexpr uint16_t kRestoreStarted = 0xFF5E;
constexpr uint16_t kRestoreDone = 0xFF63;

bool blockHoldsData(const uint8_t* block) {
  uint32_t word;
  std::memcpy(&word, block, sizeof word);
  return word == 0;
}

// nvstore's link to the phone, closed after every successful open.
class NvStoreLink {
 public:
  NvStoreLink(const NvLibraryCalls& calls, const std::string& port)
      : calls_(calls), open_(calls.initNvComm(port.c_str()) != 0) {}
  ~NvStoreLink() {
    if (open_) calls_.closeNvComm();
  }
  bool isOpen() const { return open_; }

 private:
  const NvLibraryCalls& calls_;
  bool open_;
};

}  // namespace

FrameworkNvKeeper::FrameworkNvKeeper(std::shared_ptr<const NvLibraries> libraries,
                                     std::string dataDirectory, KeeperTimings timings)
    : libraries_(std::move(libraries)),
      calls_(libraries_->calls()),
      dataDirectory_(std::move(dataDirectory)),
      timings_(timings) {
  start();
}

FrameworkNvKeeper::FrameworkNvKeeper(const NvLibraryCalls& calls, std::string dataDirectory,
                                     KeeperTimings timings)
    : calls_(calls), dataDirectory_(std::move(dataDirectory)), timings_(timings) {
  start();
}

void FrameworkNvKeeper::start() {
  productDigits_.fill(0xFF);
  if (calls_.startFramework() == 0)
    ZOR_LOG(kUnitVCommDownload, kLogError,
            "The test framework did not start: NV data is not kept.");
  auto init = reinterpret_cast<Dv11InitVyrVarFn>(calls_.resolve("testmain", "dv11_13InitVyrVar"));
  if (init != nullptr)
    init();
  else
    ZOR_LOG(kUnitVCommDownload, kLogError, "The test framework has no dv11_13InitVyrVar.");
}

FrameworkNvKeeper::~FrameworkNvKeeper() {
  calls_.stopFramework();
}

void FrameworkNvKeeper::beginJob() {
  sections_.forget();
  productDigits_.fill(0xFF);
}

HandshakeHooks FrameworkNvKeeper::hooks(const NvJobLink& job) const {
  return {job.progress, job.running};
}

void FrameworkNvKeeper::backup(const NvJobLink& job) {
  if (!readProductionText(job.portName)) {
    ZOR_LOG(kUnitVCommDownload, kLogWarn, "No production text from %s: NV backup skipped.",
            job.portName.c_str());
    return;
  }
  readFromBootRom(job.portName);
  if (!sections_.allPresent()) backupThroughFramework(job);
  if (!sections_.allPresent()) readBackupFiles();
  ZOR_LOG(kUnitVCommDownload, kLogInfo, "NV backup of %s: sections 18 %d, 19 %d, 0 %d.",
          job.portName.c_str(), sections_.imei.present, sections_.patch.present,
          sections_.radio.present);
}

bool FrameworkNvKeeper::readProductionText(const std::string& port) {
  NvStoreLink link(calls_, port);
  if (!link.isOpen()) return false;
  std::array<char, kProductionTextBytes + 1> text{};
  if (calls_.readProductionParam(text.data(), kProductionTextBytes) == 0) return false;
  productionText_ = text.data();  // the last byte stays 0 whatever the phone sent
  return true;
}

bool FrameworkNvKeeper::readBlock(uint32_t address, uint8_t* block) const {
  return calls_.readNvParam(address, static_cast<int>(kNvBlockBytes), block) != 0;
}

void FrameworkNvKeeper::readFromBootRom(const std::string& port) {
  std::vector<uint8_t> area(kNvBlockBytes * kRadioBlocks.size());
  if (!sections_.radio.present) {
    NvStoreLink link(calls_, port);
    bool read = link.isOpen();
    for (size_t i = 0; read && i < kRadioBlocks.size(); ++i)
      read = readBlock(kRadioBlocks[i], area.data() + i * kNvBlockBytes);
    if (read && blockHoldsData(area.data())) {
      std::memcpy(sections_.radio.bytes.data(), area.data() + kBlockHeaderBytes,
                  sections_.radio.size);
      sections_.radio.present = true;
    }
  }
  if (!sections_.imei.present) {
    NvStoreLink link(calls_, port);
    if (link.isOpen() && readBlock(kProductDigitsBlock, area.data()) && blockHoldsData(area.data()))
      std::memcpy(productDigits_.data(), area.data() + kBlockHeaderBytes, productDigits_.size());
  }
  if (!sections_.patch.present) {
    NvStoreLink link(calls_, port);
    if (link.isOpen() && readBlock(kPatchBlock, area.data()) && blockHoldsData(area.data())) {
      std::memcpy(sections_.patch.bytes.data(), area.data() + kBlockHeaderBytes,
                  sections_.patch.size);
      sections_.patch.present = true;
    }
  }
}

void FrameworkNvKeeper::backupThroughFramework(const NvJobLink& job) {
  const BackupDirectory directories(dataDirectory_, productionText_);
  const NvFramework framework(calls_, job.running);
  for (int attempt = 0; attempt < kFrameworkAttempts; ++attempt) {
    if (job.running && !job.running()) return;
    if (!wakeHandshake(job.portName, timings_.wakeAttemptMs, hooks(job), timings_.handshake))
      continue;
    if (!framework.readSections(job.portName, sections_, productDigits_)) continue;
    const auto directory = directories.forWriting();
    if (directory && framework.writeFiles(job.portName, sections_, *directory)) return;
    ZOR_LOG(kUnitVCommDownload, kLogWarn, "NV backup files of %s not written to %s.",
            job.portName.c_str(), directory ? directory->c_str() : directories.others().c_str());
  }
}

void FrameworkNvKeeper::readBackupFiles() {
  const auto directory = BackupDirectory(dataDirectory_, productionText_).forReading();
  if (!directory) return;
  const NvFramework framework(calls_);
  for (NvSection* section : sections_.inFrameworkOrder()) {
    if (section->present) continue;
    const auto file = firstFileWithExtension(*directory, section->extension);
    if (file && framework.readFile(*file, *section)) section->present = true;
  }
}

std::optional<std::string> FrameworkNvKeeper::restore(const NvJobLink& job) {
  if (!powerOn(job.portName, hooks(job), timings_.handshake)) return kPowerOnFailed;
  const NvFramework framework(calls_, job.running);
  for (int attempt = 0; attempt < kFrameworkAttempts; ++attempt) {
    if (job.running && !job.running()) break;
    if (!wakeHandshake(job.portName, timings_.wakeAttemptMs, hooks(job), timings_.handshake))
      continue;
    if (job.progress) job.progress(kRestoreStarted);
    if (framework.writeSections(job.portName, sections_)) {
      if (job.progress) job.progress(kRestoreDone);
      return std::nullopt;
    }
  }
  return kRestoreFailed;
}

}  // namespace zor::nv
