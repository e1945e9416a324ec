#pragma once
// The definition table: symbol.def's names and values in 1000 buckets of
// singly linked nodes, appended at the tail so the first definition of a
// name wins. The buckets are the exported array a_vadedov_ListOfDefElmt; the
// functions take it as an argument so they can be used on any table.
// Not thread-safe: callers serialise access.
#include <cstdint>

#include "zor/framework/msgdesc.h"

namespace zor::msgdesc {

inline constexpr uint32_t kBucketCount = 1000;
// Longest name symbol.def may define.
inline constexpr int kMaxSymbolLength = 51;

using Buckets = t_vadedov_DefElmt* [kBucketCount];

// Bucket of a name: 0 for the empty name or one with a character outside
// letters, digits and '_'.
uint32_t hashName(const char* name);

// Appends (name, value); an error word of the definition layer on failure.
uint32_t addSymbol(Buckets& buckets, const char* name, int32_t value);
// The first node named `name`, or null.
const t_vadedov_DefElmt* findSymbol(const Buckets& buckets, const char* name);
// Frees every node and empties every bucket.
void clearSymbols(Buckets& buckets);

}  // namespace zor::msgdesc
