#pragma once
// The byte-order switch of the framework: off (0) at load, the phone then has
// the PC's order; on (1) every value crosses the link byte-reversed.
#include <cstdint>

namespace zor::testcore {

uint16_t swapU16(uint16_t value);
uint32_t swapU32(uint32_t value);

}  // namespace zor::testcore
