// pmictest.so: the PCF5060x power-management IC through the phone's test
// process (VYR_PCF5060X_EVENT). The initialisation export resolves the
// processes, the operation type and the commands the exchanges use.
#include "symbols.h"
#include "zor/framework/module_frame.h"

namespace {

using zor::exchange::Symbol;
using zor::exchange::SymbolKind;

Symbol pmicSymbols[] = {
    {"PROCESS_PC", SymbolKind::Process},
    {"PROCESS_VYR", SymbolKind::Process},
    {"VYR_PCF5060X_EVENT", SymbolKind::Operation},
    {"VYR5060X_HECI_READ", SymbolKind::Operation},
    {"VYR5060X_HECI_WRITE", SymbolKind::Operation},
    {"VYR5060X_HECI_NO_CNF_WRITE", SymbolKind::Operation},
    {"VYR5060X_HECI_MODIFY_BIT", SymbolKind::Operation},
    {"VYR5060X_HECI_ENABLE_INT", SymbolKind::Operation},
    {"VYR5060X_HECI_DISABLE_INT", SymbolKind::Operation},
    {"VYR5060X_ONKEY", SymbolKind::Operation},
    {"VYR5060X_RECO1", SymbolKind::Operation},
    {"VYR5060X_RECO2", SymbolKind::Operation},
    {"VYR5060X_CHARGE_INT", SymbolKind::Operation},
    {"VYR5060X_CHARGE_CONFIG", SymbolKind::Operation},
    {"VYR5060X_START_STOP_CHARGE", SymbolKind::Operation},
};

}  // namespace

ZOR_MODULE_FRAME("pmictest", 1, 0, (zor::framework::ModuleHooks{}))

ZOR_MODULE_EXPORT uint32_t dvb1_00IntPcf5060x(void) {
  return zor::exchange::resolveSymbols("..\\..\\srce\\dvb1int", pmicSymbols);
}
