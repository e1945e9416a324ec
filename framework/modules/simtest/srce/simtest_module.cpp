// simtest.so: the SIM card interface through the phone processes
// PROCESS_SIM and PROCESS_SAP. The initialisation export resolves the
// processes and card messages the exchanges use.
#include "symbols.h"
#include "zor/framework/module_frame.h"

namespace {

using zor::exchange::Symbol;
using zor::exchange::SymbolKind;

// Every process and card message the exchanges name is listed here with its kind. dv8_00IntSmc
// hands the whole array to resolveSymbols, so a message the exchanges start using needs an entry
// here.
Symbol simSymbols[] = {
    {"PROCESS_PC", SymbolKind::Process},
    {"PROCESS_SIM", SymbolKind::Process},
    {"PROCESS_SAP", SymbolKind::Process},
    {"TDA_RESET_CARD_REQ", SymbolKind::Operation},
    {"TDA_RESET_CARD_CNF", SymbolKind::Operation},
    {"TDA_DISCONNECT_CARD_REQ", SymbolKind::Operation},
    {"TDA_DISCONNECT_CARD_CNF", SymbolKind::Operation},
    {"TDA_SET_CARD_SLEEP_MODE_REQ", SymbolKind::Operation},
    {"TDA_SET_CARD_SLEEP_MODE_CNF", SymbolKind::Operation},
    {"TDA_SET_CARD_CLOCK_REQ", SymbolKind::Operation},
    {"TDA_SET_CARD_CLOCK_CNF", SymbolKind::Operation},
    {"TDA_INIT_REQ", SymbolKind::Operation},
    {"TDA_SEND_DATA_TO_CARD_REQ", SymbolKind::Operation},
    {"TDA_REQ_DATA_FROM_CARD_REQ", SymbolKind::Operation},
    {"TDA_ANSWER_FROM_CARD_CNF", SymbolKind::Operation},
    {"TDA_SET_CARD_POWER_DOWN_REQ", SymbolKind::Operation},
    {"TDA_SET_CARD_POWER_DOWN_CNF", SymbolKind::Operation},
    {"TDA_CARD_PRESENCE_ACTIVE_IND", SymbolKind::Operation},
    {"TDA_CARD_PRESENCE_PASSIVE_IND", SymbolKind::Operation},
    {"TDA_ERROR_IND", SymbolKind::Operation},
};

}  // namespace

// Registers the module under the name "simtest" with default-constructed hooks.
ZOR_MODULE_FRAME("simtest", 1, 0, (zor::framework::ModuleHooks{}))

ZOR_MODULE_EXPORT uint32_t dv8_00IntSmc(void) {
  // The export returns resolveSymbols' code unchanged, and the source path is passed in the exact
  // form it has here.
  return zor::exchange::resolveSymbols("..\\..\\srce\\dv8int", simSymbols);
}
