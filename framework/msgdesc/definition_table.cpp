/*
 * Keeps a chained hash table of named integer values. hashName maps a name to one of kBucketCount
 * buckets; addSymbol appends a malloc'd node holding its own strdup copy of the name to that
 * bucket's tail; findSymbol walks the chain comparing full names. Node memory is released only by
 * clearSymbols.
 */
#include "definition_table.h"

#include <cstdlib>
#include <cstring>

namespace zor::msgdesc {

using zor::framework::msgDescErrorWord;

namespace {

// Function numbers of the definition layer as error reports name them.
constexpr uint32_t kAddElmt = 10;

// Codes run from 1 to 63: digits 1–10, '_' 11, 'A'–'Z' 12–37, 'a'–'z' 38–63.
int characterCode(char c) {
  if (c >= '0' && c <= '9') return c - '0' + 1;
  if (c == '_') return 11;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 12;
  if (c >= 'a' && c <= 'z') return c - 'a' + 38;
  return -1;
}

}  // namespace

uint32_t hashName(const char* name) {
  uint32_t hash = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    const int code = characterCode(*p);
    // Any other character sends the whole name to bucket 0.
    if (code < 0) return 0;
    // Reducing at every step keeps hash below 1000, so hash * 63 + 63 cannot overflow; "a0" gives
    // 38, then (38 * 63 + 1) % 1000 = 395.
    hash = (hash * 63 + static_cast<uint32_t>(code)) % kBucketCount;
  }
  return hash;
}

uint32_t addSymbol(Buckets& buckets, const char* name, int32_t value) {
  using namespace zor::framework;
  if (name == nullptr) {
    return msgDescErrorWord(kMsgDescLayerDefinition, kAddElmt, kMsgDescErrorNullPointer);
  }
  auto* node = static_cast<t_vadedov_DefElmt*>(std::malloc(sizeof(t_vadedov_DefElmt)));
  char* copy = strdup(name);
  // If either allocation fails, both are freed (free ignores null) and an allocation error word is
  // returned.
  if (node == nullptr || copy == nullptr) {
    std::free(node);
    std::free(copy);
    return msgDescErrorWord(kMsgDescLayerDefinition, kAddElmt, kMsgDescErrorAllocate);
  }
  node->p_Next = nullptr;
  node->p_Name = copy;
  node->v_Value = value;
  // Appending at the tail keeps a duplicate name behind the earlier node, so findSymbol still
  // returns the first definition.
  t_vadedov_DefElmt** tail = &buckets[hashName(name)];
  while (*tail != nullptr) tail = &(*tail)->p_Next;
  *tail = node;
  return 0;
}

const t_vadedov_DefElmt* findSymbol(const Buckets& buckets, const char* name) {
  // name must not be null: it is hashed and compared without a check.
  for (const t_vadedov_DefElmt* node = buckets[hashName(name)]; node != nullptr;
       node = node->p_Next) {
    if (std::strcmp(node->p_Name, name) == 0) return node;
  }
  return nullptr;
}

void clearSymbols(Buckets& buckets) {
  for (t_vadedov_DefElmt*& head : buckets) {
    // Each head ends up null, so the table can be filled again afterwards.
    while (head != nullptr) {
      t_vadedov_DefElmt* next = head->p_Next;
      std::free(head->p_Name);
      std::free(head);
      head = next;
    }
  }
}

}  // namespace zor::msgdesc
