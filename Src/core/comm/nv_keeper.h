#pragma once
// Where the modem worker keeps a NXP5209 phone's NV (calibration) data
// across a download: it saves the sections before the download and writes
// them back before the final reset. The worker calls a keeper at three
// points of a NXP5209 job; the test framework supplies the real keeper.
//
// All calls run on the worker's thread, one job at a time per worker; a
// keeper shared by several workers must allow calls from several threads.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zor {

// What a keeper may use of the job it works for.
struct NvJobLink {
  std::string portName;  // the phone's port, e.g. "COM12"
  // Reports modem-side progress to the board (event 8, e.g. 0xFF5E for 94 %).
  std::function<void(uint16_t progress)> progress;
  // False once the operator stopped the job.
  std::function<bool()> running;
};

class NvKeeper {
 public:
  virtual ~NvKeeper() = default;

  // The boot-ROM stage of every NXP5209 job begins here: forget which
  // sections are present and reset the product digits.
  virtual void beginJob() = 0;
  // The phone reported download mode and the options ask to keep its NV
  // data: save what can be saved. Sections that stay missing are not
  // restored; the download goes on either way.
  virtual void backup(const NvJobLink& job) = 0;
  // Whether the backup left any section to write back.
  virtual bool hasSections() const = 0;
  // Writes the present sections back. Nothing on success; otherwise the
  // failure text the board shows.
  virtual std::optional<std::string> restore(const NvJobLink& job) = 0;
};

// The keeper of a station without the test framework: the backup finds no
// section, so there is nothing to restore and the restore counts as success.
class NoNvKeeper final : public NvKeeper {
 public:
  void beginJob() override {}
  void backup(const NvJobLink&) override {}
  bool hasSections() const override { return false; }
  std::optional<std::string> restore(const NvJobLink&) override { return std::nullopt; }
};

}  // namespace zor
