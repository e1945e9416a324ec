#pragma once
// The phone's parameter manager (PROCESS_PMG) as the test process sees it:
// numbered calibration sections, each with a default copy in flash and a
// working image in RAM, both in a memory block of their own that the test
// process's memory read and write reach like RAM. No I/O here.
#include <cstdint>
#include <span>
#include <vector>

#include "message_layouts.h"

namespace zor::sim {

struct SimulatedSection {
  uint8_t number = 0;
  uint16_t sizeBytes = 0;  // 0: an empty section
  uint8_t version = 1;
  bool defaultCopy = true;  // false: the status reports 0xFFFFFFFF as its default address
  uint8_t status = 0;
  uint8_t ciphered = 0;
  // What the flash copy and the RAM image hold at start; empty: a sample
  // image (sampleSectionImage). Cut or padded with zeros to sizeBytes.
  std::vector<uint8_t> image = {};
};

struct CalibrationStoreConfig {
  uint32_t base = 0x30000000;  // where the flash copies and RAM images lie
  std::vector<SimulatedSection> sections = {{.number = 0, .sizeBytes = 6864},
                                            {.number = 18, .sizeBytes = 24},
                                            {.number = 19, .sizeBytes = 132}};
  // Fault: the update is confirmed with another operation type.
  bool wrongUpdateAnswer = false;
};

class CalibrationStore {
 public:
  CalibrationStore(const MessageLayouts& layouts, CalibrationStoreConfig config);

  // The answers to a message for PROCESS_PMG.
  std::vector<std::vector<uint8_t>> answer(const std::vector<uint8_t>& request);

  bool contains(uint32_t address, uint32_t size) const;
  bool read(uint32_t address, uint32_t size, std::vector<uint8_t>& out) const;
  bool write(uint32_t address, std::span<const uint8_t> data);

  // A section's RAM image and flash copy (empty when the store has none).
  std::vector<uint8_t> ramImage(uint8_t number) const;
  std::vector<uint8_t> flashCopy(uint8_t number) const;
  int statusRequests() const { return statusRequests_; }
  // A download erased the flash: every flash copy and RAM image reads 0xFF.
  void erase();

 private:
  struct Placed {
    SimulatedSection section;
    uint32_t flashOffset;
    uint32_t ramOffset;
  };
  const Placed* find(uint8_t number) const;
  std::vector<uint8_t> status(uint8_t number) const;
  std::vector<uint8_t> update(uint8_t number, uint8_t mode);

  const MessageLayouts& layouts_;
  CalibrationStoreConfig config_;
  std::vector<Placed> placed_;
  std::vector<uint8_t> memory_;
  int statusRequests_ = 0;
};

// A section image of `size` bytes: header (checksum, version, size,
// signature) and a pattern that differs per section.
std::vector<uint8_t> sampleSectionImage(uint8_t number, uint16_t size, uint8_t version);

}  // namespace zor::sim
