#pragma once
// The NV side of a simulated NXP5209 phone in its boot ROM: the production
// text and the raw NV blocks nvstore.so reads, answered over the NV link
// (docs/nvstore.md). The blocks are built from the calibration sections the
// test process keeps, so what a station backs up from the boot ROM and what
// it reads through the message link are the same bytes. Pure, no I/O.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "calibration_store.h"

namespace zor::sim {

// What a block read finds: a valid block (first word 0), one whose first
// word is not 0, or nothing at that address (the read fails).
enum class NvBlockState { kValid, kInvalid, kMissing };

struct PhoneNvConfig {
  std::string productionText = "NXP5209-LOT01";
  std::string productDigits = "35123456789012";            // 14 characters
  NvBlockState section0Blocks = NvBlockState::kValid;      // 0x87800 ... 0x89000
  NvBlockState productDigitsBlock = NvBlockState::kValid;  // 0x89800
  NvBlockState section19Block = NvBlockState::kValid;      // 0x87000
  // Makes the calibration of one phone differ from another's.
  uint8_t seed = 0;
};

inline constexpr uint32_t kNvSection0Address = 0x87800;  // four blocks
inline constexpr uint32_t kNvProductDigitsAddress = 0x89800;
inline constexpr uint32_t kNvSection19Address = 0x87000;
inline constexpr size_t kNvBlockBytes = 2048;
inline constexpr size_t kProductDigits = 14;

// The sections 0, 18 and 19 a phone starts with: checked sample images
// (header, signature, checksum), section 18 holding the product digits as
// BCD in its bytes 8 to 14, as a station's backup patches them in.
std::vector<SimulatedSection> nvPhoneSections(const PhoneNvConfig& config);

class PhoneNv {
 public:
  explicit PhoneNv(PhoneNvConfig config) : config_(std::move(config)) {}

  // The answer frame to one whole request frame of the NV link.
  std::vector<uint8_t> answer(std::span<const uint8_t> request,
                              const CalibrationStore& store) const;
  // The 2048-byte block at `address` as the sections' flash copies make it;
  // nothing where the phone has no block.
  std::optional<std::vector<uint8_t>> block(uint32_t address, const CalibrationStore& store) const;

  // A download erased the flash: the product digits are gone too.
  void erase() { erased_ = true; }

 private:
  PhoneNvConfig config_;
  bool erased_ = false;
};

}  // namespace zor::sim
