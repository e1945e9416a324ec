// basebandtest.so: baseband tests through the phone's test process
// (VYR_BB_EVENT) and the melody service PROCESS_MEL. The initialisation
// export resolves the processes and operation types the exchanges use,
// among them the processes that the TCH loop substitutes and restores.
#include "symbols.h"
#include "zor/framework/module_frame.h"

namespace {

using zor::exchange::Symbol;
using zor::exchange::SymbolKind;

Symbol basebandSymbols[] = {
    {"PROCESS_PC", SymbolKind::Process},          {"PROCESS_VYR", SymbolKind::Process},
    {"PROCESS_MEL", SymbolKind::Process},         {"VYR_BB_EVENT", SymbolKind::Operation},
    {"MOBI_MEL_INIT_REQ", SymbolKind::Operation}, {"MOBI_MEL_MELODY_REQ", SymbolKind::Operation},
    {"PROCESS_L2M", SymbolKind::Process},         {"PROCESS_RR", SymbolKind::Process},
    {"PROCESS_TD_SC", SymbolKind::Process},       {"PROCESS_SAP", SymbolKind::Process},
    {"PROCESS_CMR", SymbolKind::Process},         {"PROCESS_CC", SymbolKind::Process},
    {"PROCESS_SS", SymbolKind::Process},          {"PROCESS_SMS", SymbolKind::Process},
    {"PROCESS_MM", SymbolKind::Process},          {"PROCESS_MMI", SymbolKind::Process},
    {"PROCESS_MAC", SymbolKind::Process},
};

}  // namespace

ZOR_MODULE_FRAME("basebandtest", 1, 0, (zor::framework::ModuleHooks{}))

ZOR_MODULE_EXPORT uint32_t dv90_00IntSc(void) {
  return zor::exchange::resolveSymbols("..\\..\\srce\\dv90int", basebandSymbols);
}
