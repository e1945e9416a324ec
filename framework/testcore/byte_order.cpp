// dv05: the byte-order flag and the swap functions every module uses to put
// values into the phone's order. The flag is written by the host at start-up
// and read afterwards, so a relaxed atomic is all the ordering it needs.
#include "byte_order.h"

#include <atomic>
#include <cstring>

#include "zor/framework/module_frame.h"
#include "zor/framework/testcore.h"

namespace zor::testcore {
namespace {

std::atomic<uint8_t> swapFlag{0};

bool swapping() {
  return swapFlag.load(std::memory_order_relaxed) == 1;
}

}  // namespace

uint16_t swapU16(uint16_t value) {
  return swapping() ? static_cast<uint16_t>((value >> 8) | (value << 8)) : value;
}

uint32_t swapU32(uint32_t value) {
  return swapping() ? __builtin_bswap32(value) : value;
}

}  // namespace zor::testcore

using zor::testcore::swapU16;
using zor::testcore::swapU32;

ZOR_MODULE_EXPORT uint16_t dv05_00Swap_u16(uint16_t value) {
  return swapU16(value);
}

ZOR_MODULE_EXPORT uint32_t dv05_01Swap_u32(uint32_t value) {
  return swapU32(value);
}

ZOR_MODULE_EXPORT uint16_t dv05_02NoSwap_u16(uint16_t value) {
  return value;
}

ZOR_MODULE_EXPORT uint32_t dv05_03NoSwap_u32(uint32_t value) {
  return value;
}

ZOR_MODULE_EXPORT uint8_t dv05_04SetEndianness(uint8_t mode) {
  if (mode > 1) return 255;
  zor::testcore::swapFlag.store(mode, std::memory_order_relaxed);
  return 0;
}

ZOR_MODULE_EXPORT uint8_t dv05_05GetEndianness(uint8_t* mode) {
  if (mode != nullptr) *mode = zor::testcore::swapFlag.load(std::memory_order_relaxed);
  return 0;
}

ZOR_MODULE_EXPORT uint32_t dv05_06SwapValue(void* address, int32_t sizeBytes) {
  if (address == nullptr) return 0;
  if (sizeBytes == 2) {
    uint16_t value;
    std::memcpy(&value, address, 2);
    value = swapU16(value);
    std::memcpy(address, &value, 2);
  } else if (sizeBytes == 4) {
    uint32_t value;
    std::memcpy(&value, address, 4);
    value = swapU32(value);
    std::memcpy(address, &value, 4);
  }
  return 0;
}

// Exported data: the two swap functions as addresses, for modules that keep
// function pointers rather than bind by name.
extern "C" {
__attribute__((visibility("default"))) Dv05SwapU16Fn p_dvtop_swapU16 = &dv05_00Swap_u16;
__attribute__((visibility("default"))) Dv05SwapU32Fn p_dvtop_swapU32 = &dv05_01Swap_u32;
}
