// adctest.so: reads the phone's analogue-to-digital converters through the
// phone service PROCESS_HA2D. The initialisation export resolves the
// process values and operation types the exchanges use and fixes the answer
// codes.
#include <atomic>

#include "symbols.h"
#include "zor/framework/module_frame.h"

namespace {

using zor::exchange::Symbol;
using zor::exchange::SymbolKind;

Symbol adcSymbols[] = {
    {"PROCESS_PC", SymbolKind::Process},
    {"PROCESS_HA2D", SymbolKind::Process},
    {"MOBI_HA2D_READ_REQ", SymbolKind::Operation},
    {"MOBI_HA2D_CONVERT_TO_ADC_REQ", SymbolKind::Operation},
    {"MOBI_HA2D_READ_CNF", SymbolKind::Operation},
    {"MOBI_HA2D_CONVERT_TO_ADC_CNF", SymbolKind::Operation},
    {"MOBI_HA2D_READ_ERR", SymbolKind::Operation},
};

// Answer codes: a confirm, and an answer that is neither the confirm nor
// the error message.
std::atomic<uint8_t> answerConfirm{0};
std::atomic<uint8_t> answerUnexpected{0};

}  // namespace

ZOR_MODULE_FRAME("adctest", 1, 0, (zor::framework::ModuleHooks{}))

ZOR_MODULE_EXPORT uint32_t dv41_00IntAdc(void) {
  answerConfirm.store(0);
  answerUnexpected.store(0xFE);
  return zor::exchange::resolveSymbols("..\\..\\srce\\dv41int", adcSymbols);
}
