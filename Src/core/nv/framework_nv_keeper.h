#pragma once
// The station's NV keeper for NXP5209 phones: before the download it saves
// the three NV sections (from the phone's boot ROM through nvstore, from
// its test process through the framework, from earlier backup files) and
// keeps backup files under "Backup/<production text>" in the data
// directory; after the download it powers the phone on, wakes its test
// process and writes the sections back.
//
// One keeper belongs to one worker: it starts the framework when it is made
// and stops it when it goes (modstarter counts its callers). Its calls run
// on the worker's thread; keepers of several workers run at once without
// sharing anything but the libraries, and never the current directory.
#include <memory>
#include <string>

#include "comm/nv_keeper.h"
#include "nv/boot_rom_handshake.h"
#include "nv/nv_framework.h"
#include "nv/nv_libraries.h"
#include "nv/nv_sections.h"

namespace zor::nv {

struct KeeperTimings {
  HandshakeTimings handshake;
  uint32_t wakeAttemptMs = 5000;
};

inline constexpr const char* kPowerOnFailed = "Modem Power On failed!";
inline constexpr const char* kRestoreFailed = "Restore NV failed!";

class FrameworkNvKeeper final : public NvKeeper {
 public:
  // `libraries` stay loaded while a keeper uses them; `calls` may also be a
  // test's own (then `libraries` is null).
  FrameworkNvKeeper(std::shared_ptr<const NvLibraries> libraries, std::string dataDirectory,
                    KeeperTimings timings = {});
  FrameworkNvKeeper(const NvLibraryCalls& calls, std::string dataDirectory,
                    KeeperTimings timings = {});
  ~FrameworkNvKeeper() override;
  FrameworkNvKeeper(const FrameworkNvKeeper&) = delete;
  FrameworkNvKeeper& operator=(const FrameworkNvKeeper&) = delete;

  void beginJob() override;
  void backup(const NvJobLink& job) override;
  bool hasSections() const override { return sections_.anyPresent(); }
  std::optional<std::string> restore(const NvJobLink& job) override;

  // What the last backup found (for tests and diagnostics).
  const NvSections& sections() const { return sections_; }
  const std::string& productionText() const { return productionText_; }

 private:
  void start();
  bool readProductionText(const std::string& port);
  void readFromBootRom(const std::string& port);
  bool readBlock(uint32_t address, uint8_t* block) const;
  // Wake the phone and read the missing sections through the framework,
  // then write the backup files. Up to 3 attempts.
  void backupThroughFramework(const NvJobLink& job);
  void readBackupFiles();
  HandshakeHooks hooks(const NvJobLink& job) const;

  std::shared_ptr<const NvLibraries> libraries_;
  NvLibraryCalls calls_;
  std::string dataDirectory_;
  KeeperTimings timings_;
  NvSections sections_;
  ProductDigits productDigits_{};
  std::string productionText_;
};

}  // namespace zor::nv
