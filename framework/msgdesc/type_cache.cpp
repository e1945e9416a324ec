/*
 * Keeps small most-recently-used lists of answers from the top library so that repeated type
 * lookups skip the library. Each list has a fixed number of entries, most recent first:
 * findTopEntry moves a hit to the front, and insertTopEntry fills the front slot, emptying the
 * last entry of a full list and freeing its handle with top_free_elem. TypeCaches owns four lists.
 * Three map a name or id to a type handle, and the field list maps a structure id to a nested list
 * from field name to type. create must succeed before any lookup, and release frees every cached
 * handle.
 */
#include "type_cache.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

namespace zor::msgdesc {

namespace {

// The field list holds ten structures, each with its own list of ten fields.
constexpr int kExtractCapacity = 4;
constexpr int kArrayCapacity = 3;
constexpr int kTypedefCapacity = 10;
constexpr int kFieldCapacity = 10;
constexpr int kNestedFieldCapacity = 10;

// A kind 0 entry owns its handle and frees it; a kind 1 entry keeps its nested list and only
// empties it, so the slot can serve another key.
void emptyEntry(t_vadedov_TopListEntry& entry) {
  if (entry.v_Kind == 0) {
    top_free_elem(static_cast<top_handle>(entry.p_Value));
    entry.p_Value = nullptr;
  } else {
    auto* nested = static_cast<t_vadedov_TopList*>(entry.p_Value);
    for (int i = 0; i < nested->v_Count; ++i) emptyEntry(nested->a_Entry[i]);
    nested->v_Count = 0;
  }
  entry.a_Key[0] = '\0';
}

// Moves entry `from` to the front, keeping the order of the others.
void moveToFront(t_vadedov_TopList* list, int from) {
  if (from == 0) return;
  const t_vadedov_TopListEntry moved = list->a_Entry[from];
  // Shifts entries 0..from-1 up by one slot; the moved entry is copied out first because the shift
  // overwrites its slot. Example: A B C D with from 2 becomes C A B D.
  std::memmove(&list->a_Entry[1], &list->a_Entry[0], sizeof(t_vadedov_TopListEntry) * from);
  list->a_Entry[0] = moved;
}

bool keyFits(const char* key) {
  // strnlen stops after kMaxKeyLength + 1 bytes, so a longer key is refused without being read to
  // its end.
  return key != nullptr && strnlen(key, kMaxKeyLength + 1) <= kMaxKeyLength;
}

}  // namespace

t_vadedov_TopList* createTopList(int capacity, int nested) {
  // calloc leaves v_Count at 0 and every entry of kind 0 with a null value.
  auto* list = static_cast<t_vadedov_TopList*>(std::calloc(1, sizeof(t_vadedov_TopList)));
  if (list == nullptr) return nullptr;
  list->v_Capacity = capacity;
  list->v_Kind = nested > 0 ? 1 : 0;
  list->a_Entry =
      static_cast<t_vadedov_TopListEntry*>(std::calloc(capacity, sizeof(t_vadedov_TopListEntry)));
  if (list->a_Entry == nullptr) {
    std::free(list);
    return nullptr;
  }
  if (nested > 0) {
    for (int i = 0; i < capacity; ++i) {
      t_vadedov_TopList* inner = createTopList(nested, 0);
      if (inner == nullptr) {
        // Slots not yet filled stay null from calloc, and freeTopList returns at once on null.
        list->v_Count = i;  // free what was made
        freeTopList(list);
        return nullptr;
      }
      list->a_Entry[i].v_Kind = 1;
      list->a_Entry[i].p_Value = inner;
    }
  }
  return list;
}

void freeTopList(t_vadedov_TopList* list) {
  if (list == nullptr) return;
  for (int i = 0; i < list->v_Count; ++i) emptyEntry(list->a_Entry[i]);
  // Nested lists are freed over the whole capacity, not the count, because every slot got one at
  // creation and eviction never removes it.
  if (list->v_Kind == 1) {
    for (int i = 0; i < list->v_Capacity; ++i) {
      freeTopList(static_cast<t_vadedov_TopList*>(list->a_Entry[i].p_Value));
    }
  }
  std::free(list->a_Entry);
  std::free(list);
}

int findTopEntry(t_vadedov_TopList* list, const char* key) {
  for (int i = 0; i < list->v_Count; ++i) {
    // Linear search over the used entries; the key must not be null, which the callers ensure
    // through keyFits.
    if (std::strcmp(list->a_Entry[i].a_Key, key) == 0) {
      moveToFront(list, i);
      return 0;
    }
  }
  return -1;
}

t_vadedov_TopListEntry* insertTopEntry(t_vadedov_TopList* list, const char* key,
                                       top_handle handle) {
  // A full list reuses its last, least recently used slot after emptying it, so the count never
  // exceeds the capacity.
  if (list->v_Count < list->v_Capacity) {
    ++list->v_Count;
  } else {
    emptyEntry(list->a_Entry[list->v_Count - 1]);
  }
  // Brings the new or emptied slot to the front; a kind 1 entry keeps the nested list already
  // there and ignores handle.
  moveToFront(list, list->v_Count - 1);
  t_vadedov_TopListEntry& entry = list->a_Entry[0];
  // A longer key is cut to fit a_Key and is always terminated.
  std::strncpy(entry.a_Key, key, sizeof entry.a_Key - 1);
  entry.a_Key[sizeof entry.a_Key - 1] = '\0';
  if (entry.v_Kind == 0) entry.p_Value = handle;
  return &entry;
}

bool TypeCaches::create() {
  extract = createTopList(kExtractCapacity, 0);
  arrays = createTopList(kArrayCapacity, 0);
  typedefs = createTopList(kTypedefCapacity, 0);
  fields = createTopList(kFieldCapacity, kNestedFieldCapacity);
  // Any failed allocation releases all four lists, so isOpen stays false.
  if (extract && arrays && typedefs && fields) return true;
  release();
  return false;
}

void TypeCaches::release() {
  // Each pointer is nulled after freeing, so a second release, or a release after a failed create,
  // frees nothing twice.
  for (t_vadedov_TopList** list : {&extract, &arrays, &typedefs, &fields}) {
    freeTopList(*list);
    *list = nullptr;
  }
}

namespace {

// The cached answer for `key`, else `ask()` cached under it (when not null).
template <typename Ask>
top_handle cached(t_vadedov_TopList* list, const char* key, Ask ask) {
  // A null or over-long key is neither looked up nor passed to the library, and gives null.
  if (!keyFits(key)) return nullptr;
  if (findTopEntry(list, key) == 0) return static_cast<top_handle>(list->a_Entry[0].p_Value);
  top_handle answer = ask();
  // A null answer is not stored, so the library is asked again next time.
  if (answer != nullptr) insertTopEntry(list, key, answer);
  return answer;
}

}  // namespace

top_handle TypeCaches::type(const char* name) {
  return cached(extract, name, [&] { return top_extract_type_by_name(name); });
}

top_handle TypeCaches::typedefTarget(top_handle type) {
  // Keyed by the top_ID string of the handle, not by the handle itself.
  return cached(typedefs, top_ID(type), [&] { return top_get_typedef_type(type); });
}

top_handle TypeCaches::arrayElement(top_handle array) {
  return cached(arrays, top_ID(array), [&] { return top_get_array_type(array); });
}

top_handle TypeCaches::fieldType(top_field field, top_handle structure) {
  const char* structureId = top_ID(structure);
  const char* fieldName = top_F_NAME(field);
  if (!keyFits(structureId) || !keyFits(fieldName)) return nullptr;
  // A structure not seen yet takes the front slot with its emptied field list; either way entry 0
  // is then this structure's entry. A full list evicts the last structure together with its field
  // answers.
  if (findTopEntry(fields, structureId) != 0) insertTopEntry(fields, structureId, nullptr);
  auto* nested = static_cast<t_vadedov_TopList*>(fields->a_Entry[0].p_Value);
  return cached(nested, fieldName, [&] { return top_get_field_type(field, structure); });
}

}  // namespace zor::msgdesc
