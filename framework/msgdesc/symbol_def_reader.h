#pragma once
// Reader of symbol.def: marked blocks of "name value" or "#define name 0x.."
// lines entered into the definition table. Lines that do not match a block's
// pattern are skipped; only a file that cannot be opened is an error.
#include <cstdint>
#include <cstdio>

#include "definition_table.h"

namespace zor::msgdesc {

enum class SymbolBlock { kProcess, kTimer, kMessages, kConstant };

// Reads one block of the file at `path` into `buckets`; a file without the
// block's start marker adds nothing and succeeds. Returns an error word.
uint32_t readSymbolBlock(const char* path, SymbolBlock block, Buckets& buckets);
// The same from an open stream, read from where it stands to its end.
uint32_t readSymbolBlock(std::FILE* file, SymbolBlock block, Buckets& buckets);

// Offers one line to the block's pattern; a match is added. Returns an error
// word (0 also when the line does not match).
uint32_t parseSymbolLine(SymbolBlock block, const char* line, Buckets& buckets);

// Process, Timer and Messages blocks, in that order, then the Constant block,
// then the aliases; stops at the first failure.
uint32_t readSymbolFile(const char* path, Buckets& buckets);

}  // namespace zor::msgdesc
