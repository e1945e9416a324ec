// Feeds arbitrary text to the symbol.def block reader, block by block, and
// checks that every entry it makes is a name it can find again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "definition_table.h"
#include "symbol_def_reader.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zor::msgdesc;
  Buckets buckets{};
  for (SymbolBlock block : {SymbolBlock::kProcess, SymbolBlock::kTimer, SymbolBlock::kMessages,
                            SymbolBlock::kConstant}) {
    // fmemopen needs a non-empty buffer it may read; a copy keeps the input const.
    char* copy = static_cast<char*>(std::malloc(size + 1));
    std::memcpy(copy, data, size);
    copy[size] = '\0';
    std::FILE* file = fmemopen(copy, size + 1, "r");
    require(file != nullptr);
    require(readSymbolBlock(file, block, buckets) == 0);
    std::fclose(file);
    std::free(copy);
  }
  for (const t_vadedov_DefElmt* head : buckets) {
    for (const t_vadedov_DefElmt* node = head; node != nullptr; node = node->p_Next) {
      require(std::strlen(node->p_Name) <= static_cast<size_t>(kMaxSymbolLength));
      require(findSymbol(buckets, node->p_Name) != nullptr);
    }
  }
  clearSymbols(buckets);
  return 0;
}
