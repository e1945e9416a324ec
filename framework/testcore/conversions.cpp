// dv04 number conversions and the small timing helpers.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "cvirte.h"
#include "zor/framework/module_frame.h"

ZOR_MODULE_EXPORT double dv04_00Db2Volt(int16_t a, int16_t b, int16_t c) {
  return std::pow(10.0, (a + c + 6) * 0.025) * b * 2.82842;
}

ZOR_MODULE_EXPORT uint8_t dv04_01HexBCD(uint8_t value) {
  return static_cast<uint8_t>((value % 10) + (value / 10) * 16);
}

ZOR_MODULE_EXPORT uint8_t dv04_02BCDHex(uint8_t value) {
  return static_cast<uint8_t>((value & 0x0F) + (value >> 4) * 10);
}

// `text` holds 33 bytes: 32 digits, most significant bit first, and the zero.
ZOR_MODULE_EXPORT int32_t dv04_03Hex2BinaryStr(uint32_t value, char* text) {
  if (text == nullptr) return 1;
  for (int bit = 0; bit < 32; ++bit) text[bit] = (value >> (31 - bit)) & 1u ? '1' : '0';
  text[32] = '\0';
  return 0;
}

// `buffer` holds kCviFmtTargetBytes.
ZOR_MODULE_EXPORT int32_t dv04_15StrAndByteCat(const char* text, uint8_t number, char* buffer) {
  if (buffer == nullptr) return 1;
  std::snprintf(buffer, kCviFmtTargetBytes, "%s%d", text != nullptr ? text : "", number);
  return 0;
}

ZOR_MODULE_EXPORT int32_t dv04_20GetEngineVersion(int32_t /*unused*/) {
  return 0;
}

ZOR_MODULE_EXPORT int32_t dv04_21RTKTimerWP(void) {
  Delay(1.0);
  return 0;
}

namespace {
// Kept for the host; nothing in the framework calls it.
std::atomic<void (*)(void)> rtkTimer{nullptr};
}  // namespace

ZOR_MODULE_EXPORT int32_t dv04_22SetRTKTimerWPpointer(void (*function)(void)) {
  rtkTimer.store(function);
  return 0;
}
