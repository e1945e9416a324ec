#pragma once
// Index variables per thread: ten slots, each owned by one thread while it
// holds entries, so concurrent test functions with the same index names never
// see each other's variables. Works on the exported a_vadedov_indice array.
// Not thread-safe: callers serialise access.
#include <cstdint>
#include <string_view>

#include "zor/framework/msgdesc.h"

namespace zor::msgdesc {

using IndexSlots = t_vadedov_IndiceSlot[zor::framework::kMsgDescIndiceSlots];

// The calling thread's identifier as the slots record it (never 0).
uint64_t currentThreadId();

// Adds an entry for `thread`; `name`, `variable` and `key` are checked by
// the caller. Returns an error word of the type layer.
uint32_t setIndex(IndexSlots& slots, uint64_t thread, const char* name, int32_t* variable,
                  uint32_t key);
// Removes `thread`'s entries with `key`, keeping the others in order.
void unsetIndex(IndexSlots& slots, uint64_t thread, uint32_t key);
// The current value of `thread`'s newest variable called `name`.
uint32_t readIndex(const IndexSlots& slots, uint64_t thread, std::string_view name, int64_t& value);
void clearIndexSlots(IndexSlots& slots);

}  // namespace zor::msgdesc
