#pragma once
// The symbolic values a test module resolves once in its initialisation
// export (process values and operation types from the definition table) and
// keeps for the process's life.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bound_calls.h"

namespace zor::exchange {

enum class SymbolKind { Process, Operation };

struct Symbol {
  const char* name;
  SymbolKind kind;
  std::atomic<uint16_t> value{0};

  uint16_t get() const { return value.load(std::memory_order_relaxed); }
};

// Resolves every symbol through msgdesc, each reported under `sourceName`;
// returns the OR of the reports (0 when every name was found).
template <size_t N>
uint32_t resolveSymbols(const char* sourceName, Symbol (&symbols)[N]) {
  Reporter reporter(sourceName);
  for (Symbol& symbol : symbols) {
    const uint16_t value = symbol.kind == SymbolKind::Process
                               ? processValue(reporter, symbol.name, __LINE__)
                               : operationTypeValue(reporter, symbol.name, __LINE__);
    symbol.value.store(value, std::memory_order_relaxed);
  }
  return reporter.status();
}

// The value of the symbol named `name` (0 when the module has none such).
template <size_t N>
uint16_t symbolValue(const Symbol (&symbols)[N], const char* name) {
  for (const Symbol& symbol : symbols)
    if (std::strcmp(symbol.name, name) == 0) return symbol.get();
  return 0;
}

}  // namespace zor::exchange
