#pragma once
// Locating a field of a structure by type name and field path, and reading,
// writing and byte-swapping it by its access type. Every access stays inside
// the structure's size as the type description gives it. Not thread-safe:
// callers serialise access (the caches and index lists are shared).
#include <cstdint>
#include <string_view>

#include "index_lists.h"
#include "type_cache.h"

namespace zor::msgdesc {

// How a field's bytes are read and written.
enum AccessType : int {
  kAccessBits = 0,
  kAccessU8 = 1,
  kAccessS8 = 2,
  kAccessU16 = 3,
  kAccessS16 = 4,
  kAccessU32 = 5,
  kAccessS32 = 6,
  kAccessF32 = 7,
  kAccessF64 = 8,
  kAccessF80 = 9,
  kAccessStructure = 11,
  kAccessPointer = 12,
};

struct FieldProperty {
  uint32_t bitOffset = 0;    // from the start of the outermost structure
  uint32_t bitPosition = 0;  // of the last field within its own structure
  uint32_t sizeBits = 0;
  AccessType access = kAccessBits;
  uint32_t structureBits = 0;  // size of the outermost structure
};

struct AccessContext {
  TypeCaches& caches;
  const IndexSlots& indexSlots;
  uint64_t thread;
};

// Size in bits of a type by name.
uint32_t typeSizeBits(TypeCaches& caches, const char* typeName, uint32_t& bits);

uint32_t resolveField(AccessContext& context, const char* typeName, std::string_view path,
                      FieldProperty& property);

// Bytes the value of a field occupies at the caller's value address.
uint32_t valueBytes(const FieldProperty& property);

uint32_t readField(const FieldProperty& property, const uint8_t* structure, void* value);
uint32_t writeField(const FieldProperty& property, uint8_t* structure, const void* value);
uint32_t setFieldNumber(const FieldProperty& property, uint8_t* structure, int32_t number);
// `swap` may be null (no swap function registered).
uint32_t swapField(const FieldProperty& property, uint8_t* structure, t_vadedov_FctSwapValue swap);

// 2^bits - 1 for bits 0..32 (the exported a_vadedov_mask table).
constexpr uint32_t bitMask(uint32_t bits) {
  return bits >= 32 ? 0xFFFFFFFFu : (uint32_t{1} << bits) - 1;
}

}  // namespace zor::msgdesc
