// dva1_11 ... dva1_20: whole sections moved between the phone's RAM image,
// its flash default copy and PC buffers, through testmain's chunked memory
// access.
#include "paramdata_state.h"
#include "zor/framework/module_frame.h"
#include "zor/framework/testmain.h"

using zor::exchange::TraceScope;
using zor::paramdata::exchangeId;

// Exports of the exchanges file, called directly rather than bound by name.
ZOR_MODULE_EXPORT uint32_t dva1_01ReadSizeAndRamAddress(uint32_t timeoutMs, uint8_t section,
                                                        uint16_t* sizeBytes, uint32_t* ramAddress);
ZOR_MODULE_EXPORT uint32_t dva1_03UpdateSection(uint32_t timeoutMs, uint8_t mode, uint8_t section);

namespace {

// Direction argument of dv11_24RWMemory.
constexpr uint32_t kRead = 0;
constexpr uint32_t kWrite = 1;
// Modes for dva1_03: 1 before the adjusted read, 0 after the adjusted write.
constexpr uint8_t kUpdateFlashFromRam = 0;
constexpr uint8_t kUpdateRamFromFlash = 1;
// Together with 0, this marks a section that has no default copy to read.
constexpr uint32_t kNoDefaultCopy = 0xFFFFFFFF;

// testmain's chunked memory access, resolved by name.
zor::framework::BoundMethod<Dv11RWMemoryFn> rwMemory{zor::framework::kTestmainModuleName,
                                                     "dv11_24RWMemory"};

// One call moves the whole section in chunks of kSectionChunkBytes. The buffer is filled for kRead
// and sent for kWrite.
uint32_t moveSection(uint32_t timeoutMs, uint32_t direction, uint16_t sizeBytes, uint32_t address,
                     uint8_t* buffer) {
  return rwMemory()(timeoutMs, direction, sizeBytes, address, buffer, 0,
                    zor::framework::kSectionChunkBytes);
}

// The export's own number goes into the identity; for example, 17 gives function 0x11.
uint32_t badSection(uint8_t function) {
  return zor::exchange::composeResult(exchangeId(function), zor::framework::kParamdataBadSection, 0,
                                      0);
}

// The RAM image (no update exchange), either way.
uint32_t ramTransfer(uint8_t function, uint32_t timeoutMs, uint32_t direction, uint8_t* buffer,
                     uint8_t section) {
  // The size and address come from the per-handle cache, so only a section's first transfer on a
  // handle costs a status exchange. A lookup error is returned unchanged.
  if (!zor::paramdata::validSection(section)) return badSection(function);
  uint16_t size = 0;
  uint32_t address = 0;
  if (uint32_t result = dva1_01ReadSizeAndRamAddress(timeoutMs, section, &size, &address))
    return result;
  return moveSection(timeoutMs, direction, size, address, buffer);
}

}  // namespace

// The section is checked before the update, so a bad number never reaches the phone. The read runs
// only after the update exchange has succeeded.
ZOR_MODULE_EXPORT uint32_t dva1_11ReadAdjustedParameters(uint32_t timeoutMs, uint8_t* buffer,
                                                         uint8_t section) {
  TraceScope trace("dva1_11ReadAdjustedParameters");
  if (!zor::paramdata::validSection(section)) return badSection(11);
  if (uint32_t result = dva1_03UpdateSection(timeoutMs, kUpdateRamFromFlash, section))
    return result;
  return ramTransfer(11, timeoutMs, kRead, buffer, section);
}

ZOR_MODULE_EXPORT uint32_t dva1_12WriteAdjustedParameters(uint32_t timeoutMs, uint8_t* buffer,
                                                          uint8_t section) {
  TraceScope trace("dva1_12WriteAdjustedParameters");
  const zor::exchange::ExchangeId id = exchangeId(12);
  // Refused before anything is sent: a null buffer, or one whose bytes 2 and 3 are both zero.
  if (buffer == nullptr || (buffer[2] == 0 && buffer[3] == 0))
    return zor::exchange::composeResult(id, zor::framework::kParamdataEmptySection, 0, 0);
  if (!zor::paramdata::validSection(section)) return badSection(12);
  // A failed lookup is reported again under export 12, keeping only its low byte. For example, an
  // error ending in 0x05 becomes code 5.
  uint16_t size = 0;
  uint32_t address = 0;
  // Without the phone's own size and address nothing is written: a stale
  // address of an earlier session could point anywhere now.
  if (uint32_t located = dva1_01ReadSizeAndRamAddress(timeoutMs, section, &size, &address))
    return zor::exchange::composeResult(id, static_cast<uint8_t>(located & 0xFF), 0, 0);
  // A failed write returns before the update exchange, so the update only follows a complete
  // write.
  if (uint32_t written = moveSection(timeoutMs, kWrite, size, address, buffer)) return written;
  return dva1_03UpdateSection(timeoutMs, kUpdateFlashFromRam, section);
}

// Asks for the status afresh each time; the cache is neither read nor filled.
ZOR_MODULE_EXPORT uint32_t dva1_16ReadDefaultParameters(uint32_t timeoutMs, uint8_t* buffer,
                                                        uint8_t section) {
  TraceScope trace("dva1_16ReadDefaultParameters");
  if (!zor::paramdata::validSection(section)) return badSection(16);
  zor::paramdata::SectionStatus status;
  const uint32_t result = zor::paramdata::sectionStatus(timeoutMs, section, status);
  // With no default copy, the result is the status exchange's 0 and the buffer is left untouched.
  if (result != 0 || status.defaultAddress == 0 || status.defaultAddress == kNoDefaultCopy)
    return result;
  return moveSection(timeoutMs, kRead, status.sizeBytes, status.defaultAddress, buffer);
}

// RAM image only, with no update exchange; errors carry export 17.
ZOR_MODULE_EXPORT uint32_t dva1_17ReadRamParameters(uint32_t timeoutMs, uint8_t* buffer,
                                                    uint8_t section) {
  TraceScope trace("dva1_17ReadRamParameters");
  return ramTransfer(17, timeoutMs, kRead, buffer, section);
}

// Same path as the read, with errors under export 18.
ZOR_MODULE_EXPORT uint32_t dva1_18WriteRamParameters(uint32_t timeoutMs, uint8_t* buffer,
                                                     uint8_t section) {
  TraceScope trace("dva1_18WriteRamParameters");
  return ramTransfer(18, timeoutMs, kWrite, buffer, section);
}

// Reads the reported size from the status exchange's first output word,
// which the exchange sets to 0.
ZOR_MODULE_EXPORT uint32_t dva1_20ReadAdjustedParametersWithoutRam(uint32_t timeoutMs,
                                                                   uint8_t* buffer,
                                                                   uint8_t section) {
  TraceScope trace("dva1_20ReadAdjustedParametersWithoutRam");
  if (!zor::paramdata::validSection(section)) return badSection(20);
  zor::paramdata::SectionStatus status;
  // A status failure returns before any memory access.
  if (uint32_t result = zor::paramdata::sectionStatus(timeoutMs, section, status)) return result;
  const uint32_t firstOutputWord = 0;
  return moveSection(timeoutMs, kRead, status.sizeBytes, firstOutputWord, buffer);
}
