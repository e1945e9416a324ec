#pragma once
// Module-wide state of paramdata shared by its source files: the section
// context per link handle and the exchange identity of each export.
#include <cstdint>

#include "exchange.h"
#include "zor/framework/paramdata.h"

namespace zor::paramdata {

inline constexpr const char* kSourceName = "..\\..\\srce\\dva1pmg";
inline constexpr uint8_t kGroup = 0x64;

// `function` is the export number: dva1_12 gives 12 (0x0C).
inline exchange::ExchangeId exchangeId(uint8_t function) {
  return {kSourceName, kGroup, function};
}

inline bool validSection(uint32_t section) {
  return section < static_cast<uint32_t>(framework::kSectionCount);
}

// What the parameter manager said about a section of the current handle.
struct SectionEntry {
  uint32_t ramAddress = 0;
  uint16_t sizeBytes = 0;
  uint8_t valid = 0;
};

// The current handle's entry of `section` (0..39).
SectionEntry& sectionEntry(uint8_t section);
void clearCurrentHandle();
void clearAllHandles();

// The status exchange (dva1_02) for the other exports.
struct SectionStatus {
  uint32_t ramAddress = 0;
  uint32_t defaultAddress = 0;
  uint16_t sizeBytes = 0;
};
uint32_t sectionStatus(uint32_t timeoutMs, uint8_t section, SectionStatus& status);

}  // namespace zor::paramdata
