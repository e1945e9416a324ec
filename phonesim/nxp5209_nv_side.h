#pragma once
// What an NXP5209 phone keeps through a download when the station retains
// its NV data: the calibration sections, reachable two ways on the one line
// the phone shows, as a station reaches them:
// - in the boot ROM, the NV link of nvstore.so (production text, NV blocks);
// - once the wake-up exchange woke it, its test process on the message link
//   (ping, the parameter manager's sections), until the next boot-ROM
//   command (start IPL, reset, another wake-up) takes the line back.
// A flash erase of the download erases the sections. Pure, no I/O.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "phone_nv.h"
#include "test_process.h"
#include "wire_frame.h"

namespace zor::sim {

struct Nxp5209NvConfig {
  PhoneNvConfig nv;
  // The sections the phone starts with, by number (section-<n>.bin of a
  // calibration folder); the others come from nvPhoneSections(nv).
  std::map<uint8_t, std::vector<uint8_t>> startSections;
  // Where symbol.def and symbol.top are (default: the station's own).
  std::string definitionsDir;
};

class Nxp5209NvSide {
 public:
  // Nothing, with *error set, when the definition files cannot be read.
  static std::unique_ptr<Nxp5209NvSide> create(const Nxp5209NvConfig& config,
                                               std::string* error = nullptr);

  // The answer frame to one request frame of the NV link.
  std::vector<uint8_t> answerNv(std::span<const uint8_t> request) const;

  void wake();
  bool awake() const { return awake_; }
  // Bytes of the line while awake: the answers (whole frames) are added to
  // `send`. From the first boot-ROM command on, the phone is back in its
  // boot ROM: those bytes are returned, for the boot ROM to take.
  std::vector<uint8_t> feedAwake(std::span<const uint8_t> bytes,
                                 std::vector<std::vector<uint8_t>>& send);

  // The line went quiet in the middle of a frame or command: forget it, so
  // the next boot-ROM command is seen whatever came before.
  void lineWentQuiet();

  void eraseFlash();
  // Every section's flash copy, by number: what the phone keeps.
  std::map<uint8_t, std::vector<uint8_t>> sections() const;

 private:
  Nxp5209NvSide(std::unique_ptr<MessageLayouts> layouts, const Nxp5209NvConfig& config);

  std::unique_ptr<MessageLayouts> layouts_;
  PhoneNv nv_;
  std::vector<uint8_t> numbers_;
  std::unique_ptr<TestProcess> process_;
  msglink::FrameTracker tracker_;
  std::vector<uint8_t> frame_;
  std::vector<uint8_t> command_;  // a boot-ROM command coming in between frames
  bool awake_ = false;
};

}  // namespace zor::sim
