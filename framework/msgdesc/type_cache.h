#pragma once
// The four most-recently-used lists in front of the top library, and the
// cached lookups built on them. A list is ordered from most to least recently
// used; inserting into a full list releases the least recently used entry.
// Handles returned by the lookups belong to the caches: they stay valid until
// the entry is evicted, so a caller uses one before its next lookup of the
// same kind. Not thread-safe: callers serialise access.
#include <cstdint>

#include "zor/framework/msgdesc.h"
#include "zor/framework/top_api.h"

namespace zor::msgdesc {

inline constexpr int kMaxKeyLength = 51;

// A list of `capacity` entries; `nested` > 0 gives every entry its own list
// of that capacity (kind 1). Null when memory is short.
t_vadedov_TopList* createTopList(int capacity, int nested);
// Releases every handle the list (and its nested lists) holds, and the list.
void freeTopList(t_vadedov_TopList* list);

// Position 0 after a hit (the entry moved to the front), -1 on a miss.
int findTopEntry(t_vadedov_TopList* list, const char* key);
// Makes a front entry for `key` (evicting the last one when full) and, for
// kind 0, stores `handle` in it. The front entry.
t_vadedov_TopListEntry* insertTopEntry(t_vadedov_TopList* list, const char* key, top_handle handle);

struct TypeCaches {
  t_vadedov_TopList* extract = nullptr;   // type name -> type
  t_vadedov_TopList* arrays = nullptr;    // array id -> element type
  t_vadedov_TopList* typedefs = nullptr;  // typedef id -> target
  t_vadedov_TopList* fields = nullptr;    // structure id -> (field name -> type)

  // Creates the four lists; false (nothing kept) when memory is short.
  bool create();
  void release();
  bool isOpen() const { return extract != nullptr; }

  // Each gives null when the library has no answer; nothing is cached then.
  top_handle type(const char* name);
  top_handle typedefTarget(top_handle type);
  top_handle arrayElement(top_handle array);
  top_handle fieldType(top_field field, top_handle structure);
};

}  // namespace zor::msgdesc
