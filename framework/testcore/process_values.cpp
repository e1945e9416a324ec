// dv00 / dv03_05-08: the process-wide values of the framework, written at
// start-up by dv00_00IntTop (through testmain's framework start) and read by
// every module afterwards.
#include <atomic>
#include <cstdint>

#include "bound_calls.h"
#include "zor/framework/module_frame.h"

namespace {

// These are looked up once by dv00_00IntTop. Afterwards they are read or overwritten through
// dv03_05 and dv03_06.
std::atomic<uint16_t> processPc{0};
std::atomic<uint16_t> processVyr{0};
// This stays 0 until dv00_00IntTop runs. backgroundLoopMain reads it through dv00_01 and reports
// kTestmainNotInitialised unless it is 1.
std::atomic<uint32_t> frameworkInitialised{0};
std::atomic<uint8_t> powerChipPresent{0};

// Mode 1 stores *value and mode 2 loads into it. Any other mode changes nothing and still returns
// 0, while a null value returns 1.
template <typename T>
uint32_t setGet(std::atomic<T>& cell, int32_t mode, T* value) {
  if (value == nullptr) return 1;
  if (mode == 1) cell.store(*value);
  if (mode == 2) *value = cell.load();
  return 0;
}

}  // namespace

ZOR_MODULE_EXPORT uint32_t dv00_00IntTop(void) {
  zor::exchange::Reporter reporter("..\\..\\srce\\dv00inttop");
  processPc.store(zor::exchange::processValue(reporter, "PROCESS_PC", __LINE__));
  processVyr.store(zor::exchange::processValue(reporter, "PROCESS_VYR", __LINE__));
  // Both flags are set even when a lookup failed; such a failure shows only in the returned
  // status.
  powerChipPresent.store(1);
  frameworkInitialised.store(1);
  return reporter.status();
}

ZOR_MODULE_EXPORT uint32_t dv00_01V_Vyrtop_Init_Var(void) {
  return frameworkInitialised.load();
}

ZOR_MODULE_EXPORT uint32_t dv03_05SetGetDvtopProcessPc(int32_t mode, uint16_t* value) {
  return setGet(processPc, mode, value);
}

ZOR_MODULE_EXPORT uint32_t dv03_06SetGetDvtopProcessVyr(int32_t mode, uint16_t* value) {
  return setGet(processVyr, mode, value);
}

ZOR_MODULE_EXPORT uint32_t dv03_07SetGetVyrtopInitVar(int32_t mode, uint32_t* value) {
  return setGet(frameworkInitialised, mode, value);
}

ZOR_MODULE_EXPORT uint32_t dv03_08SetGetDvtopPcf5060x_Hdw(int32_t mode, uint8_t* value) {
  return setGet(powerChipPresent, mode, value);
}
