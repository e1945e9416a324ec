#pragma once
// Module-wide state of testmain shared by its source files.
#include <cstdint>

#include "exchange.h"
#include "zor/framework/testmain.h"

namespace zor::testmain {

inline constexpr const char* kSourceName = "..\\..\\srce\\dv11main";
inline constexpr uint8_t kGroup = 0x0B;

// `function` is the export number (dv11_12 gives 12, 0x0C); the chunked
// transfer dv11_24 alone carries 0x24.
inline exchange::ExchangeId exchangeId(uint8_t function) {
  return {kSourceName, kGroup, function};
}

// The section-context reset that paramdata hands over at start-up.
Dva1ResetContextFn resetContextFunction();
// The operation type of HARI_ENV_ONKEY_IND (resolved by dv10_00IntMain).
uint16_t onKeyOperationType();

}  // namespace zor::testmain
