// dva1_01 ... dva1_05: the parameter manager's status and update exchanges
// and the section context built on them.
#include "paramdata_state.h"
#include "zor/framework/module_frame.h"

using zor::exchange::Exchange;
using zor::exchange::ExchangeSpec;
using zor::exchange::TraceScope;
using zor::paramdata::exchangeId;

namespace {

// Every exchange in this file is addressed to this process.
constexpr const char* kProcessPmg = "PROCESS_PMG";
// Update modes 0 to 3 are sent. A higher mode leaves v_UpdateMode out of the request.
constexpr uint8_t kHighestUpdateMode = 3;

// Every out-pointer of these exports may be null; null ones are simply skipped.
template <typename T>
void put(T* out, T value) {
  if (out != nullptr) *out = value;
}

}  // namespace

// One request and answer: runExchange sends the section number to PROCESS_PMG and waits up to
// timeoutMs for the CNF answer. It then reads each listed answer field, at the byte width given,
// into its out-pointer.
ZOR_MODULE_EXPORT uint32_t dva1_02GetSectionStatus(uint32_t timeoutMs, uint8_t section,
                                                   uint32_t* word, uint32_t* ramAddress,
                                                   uint32_t* defaultAddress, uint16_t* sizeBytes,
                                                   uint8_t* version, uint8_t* checksum,
                                                   uint8_t* ciphered, uint8_t* status) {
  TraceScope trace("dva1_02GetSectionStatus");
  // word is set to 0 here and is not in the reads list, so it always comes back 0.
  put(word, 0u);
  return zor::exchange::runExchange(
      ExchangeSpec{.id = exchangeId(2),
                   .requestType = "t_pmg_VyrStatusSectionReq",
                   .receiver = kProcessPmg,
                   .operationType = "MOBI_PMG_VYR_STATUS_SECTION_REQ",
                   .fields = {{"v_SectionNumber", section}},
                   .answerType = "t_pmg_VyrStatusSectionCnf",
                   .answerOperation = "MOBI_PMG_VYR_STATUS_SECTION_CNF",
                   .errorField = nullptr,
                   .reads = {{"v_RamImageSectionAddress", ramAddress, 4},
                             {"v_DefaultSectionAddress", defaultAddress, 4},
                             {"s_SectionHeader.v_hee_SectionSize", sizeBytes, 2},
                             {"s_SectionHeader.v_hee_Version", version, 1},
                             {"s_SectionHeader.v_hee_CheckSum", checksum, 1},
                             {"v_CipheredSection", ciphered, 1},
                             {"v_SectionStatus", status, 1}}},
      timeoutMs);
}

namespace zor::paramdata {

// Fills only ramAddress, defaultAddress and sizeBytes; the other answer fields land in locals that
// are thrown away.
uint32_t sectionStatus(uint32_t timeoutMs, uint8_t section, SectionStatus& status) {
  uint32_t word = 0;
  uint8_t version = 0;
  uint8_t checksum = 0;
  uint8_t ciphered = 0;
  uint8_t state = 0;
  return dva1_02GetSectionStatus(timeoutMs, section, &word, &status.ramAddress,
                                 &status.defaultAddress, &status.sizeBytes, &version, &checksum,
                                 &ciphered, &state);
}

}  // namespace zor::paramdata

// The first call for a handle and section asks the phone and caches the answer. Later calls return
// the cached pair with result 0 and send nothing. After a failed exchange the entry stays invalid
// and the outputs get its current values, which are zero after a reset.
ZOR_MODULE_EXPORT uint32_t dva1_01ReadSizeAndRamAddress(uint32_t timeoutMs, uint8_t section,
                                                        uint16_t* sizeBytes, uint32_t* ramAddress) {
  TraceScope trace("dva1_01ReadSizeAndRamAddress");
  if (!zor::paramdata::validSection(section))
    return zor::exchange::composeResult(exchangeId(1), zor::framework::kParamdataBadSection, 0, 0);
  // The row belongs to the calling thread's current link handle.
  zor::paramdata::SectionEntry& entry = zor::paramdata::sectionEntry(section);
  uint32_t result = 0;
  if (entry.valid == 0) {
    zor::paramdata::SectionStatus status;
    result = zor::paramdata::sectionStatus(timeoutMs, section, status);
    if (result == 0) {
      entry.ramAddress = status.ramAddress;
      entry.sizeBytes = status.sizeBytes;
      entry.valid = 1;
    }
  }
  put(sizeBytes, entry.sizeBytes);
  put(ramAddress, entry.ramAddress);
  return result;
}

// Steps run in a fixed order: allocate, header, fields, swap, send, wait, then check the answer. A
// failing step returns exchange.result() at once.
ZOR_MODULE_EXPORT uint32_t dva1_03UpdateSection(uint32_t timeoutMs, uint8_t mode, uint8_t section) {
  TraceScope trace("dva1_03UpdateSection");
  Exchange exchange(exchangeId(3));
  if (!exchange.allocate("t_pmg_VyrUpdateSectionReq", "t_pmg_VyrUpdateSectionCnf"))
    return exchange.result();
  exchange.setHeader(zor::exchange::kProcessPc, kProcessPmg, "MOBI_PMG_VYR_UPDATE_SECTION_REQ");
  exchange.set("v_SectionNumber", section);
  if (mode <= kHighestUpdateMode) exchange.set("v_UpdateMode", mode);
  // Comes after every set, so the fields set above are included in the swap.
  exchange.swapRequest();
  if (!exchange.send(timeoutMs) ||
      !exchange.wait(timeoutMs, static_cast<uint16_t>(exchange.answerBytes()), kProcessPmg,
                     zor::exchange::kProcessPc, nullptr))
    return exchange.result();
  // A well-formed answer of another operation still fails, with the unexpected-answer code.
  if (exchange.answerOperationType() !=
      exchange.resolveOperation("MOBI_PMG_VYR_UPDATE_SECTION_CNF"))
    exchange.setError(zor::framework::kParamdataUnexpectedAnswer);
  return exchange.result();
}

// Swaps the header's size and signature fields in place and reports each swap's outcome. The
// status is read after both reports.
ZOR_MODULE_EXPORT uint32_t dva1_04SwapHeaderSection(void* header) {
  zor::exchange::Reporter reporter(zor::paramdata::kSourceName);
  zor::exchange::SwapFieldValueFn swap = zor::exchange::Msgdesc::swapFieldValue();
  for (const char* field : {"v_hee_SectionSize", "v_hee_Signature"})
    reporter.report(zor::exchange::kMacroSwapStructField,
                    swap("t_hee_SectionHeader", header, field), __LINE__);
  return reporter.status();
}

ZOR_MODULE_EXPORT uint32_t dva0_04SwapHeaderSection(void* header) {
  return dva1_04SwapHeaderSection(header);
}

// Clears only the current handle's row, so that handle's next dva1_01 call asks the phone again.
ZOR_MODULE_EXPORT uint32_t dva1_05ResetContext(uint32_t /*ignored*/) {
  zor::paramdata::clearCurrentHandle();
  return 0;
}
