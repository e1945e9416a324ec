/*
 * Finds and moves field values inside raw structure bytes, using type descriptions reached through
 * TypeCaches. resolveField walks a field path component by component from a named type. On the way
 * it follows typedefs and arrays down to each structure, adds up bit offsets and checks array
 * indices, and produces a FieldProperty. readField, writeField, setFieldNumber and swapField then
 * work only from that property and the structure pointer. Whole-byte fields are copied at
 * bitOffset / 8; bit fields are read, changed and written back within one 32-bit word. Failures
 * are type-layer error words built from the function numbers below.
 */
#include "field_access.h"

#include <cstring>

#include "field_path.h"

namespace zor::msgdesc {

using namespace zor::framework;

namespace {

// Function numbers of the type layer as error reports name them.
enum : uint32_t {
  // Numbers 50 to 53 have no entry in error_report.cpp's type-function names, so reports show them
  // as "unknown function".
  kGetSizeOfTopElmt = 2,
  kGetStructFieldProperty = 4,
  kExtractFieldName = 5,
  kFillFieldProperty = 6,
  kGetField = 7,
  kSetField = 8,
  kSwapField = 9,
  kManageIndiceList = 10,
  kUpdatePropertyOffset = 11,
  kSetNumField = 12,
  kFindType = 50,
  kTypedefTarget = 51,
  kArrayElement = 52,
  kFieldType = 53,
};

// A description never nests typedefs this deep; the bound only keeps a
// broken one from looping.
constexpr int kMaxTypedefChain = 64;

uint32_t typeError(uint32_t function, uint32_t error) {
  return msgDescErrorWord(kMsgDescLayerType, function, error);
}

// Follows typedefs to the type they name.
uint32_t throughTypedefs(TypeCaches& caches, top_handle& type) {
  // Up to 64 steps; type is updated in place, and 0 means it no longer names a typedef. A chain
  // still unresolved after 64 steps is reported as an unknown type.
  for (int i = 0; i < kMaxTypedefChain; ++i) {
    if (top_CATEGORY(type) != 'T') return 0;
    type = caches.typedefTarget(type);
    if (type == nullptr) return typeError(kTypedefTarget, kMsgDescErrorNotFound);
  }
  return typeError(kTypedefTarget, kMsgDescErrorTypeUnknown);
}

// Follows arrays and typedefs down to a structure or union.
uint32_t toStructure(TypeCaches& caches, top_handle& type) {
  // Stops at a structure or union; an array steps to its element type, so an unindexed path can
  // still pass through an array of structures.
  for (int i = 0; i < kMaxTypedefChain; ++i) {
    switch (top_CATEGORY(type)) {
      case 'S':
      case 'U':
        return 0;
      case 'A':
        type = caches.arrayElement(type);
        if (type == nullptr) return typeError(kArrayElement, kMsgDescErrorNotFound);
        break;
      case 'T':
        type = caches.typedefTarget(type);
        if (type == nullptr) return typeError(kTypedefTarget, kMsgDescErrorNotFound);
        break;
      default:
        return typeError(kGetStructFieldProperty, kMsgDescErrorNotFound);
    }
  }
  return typeError(kGetStructFieldProperty, kMsgDescErrorTypeUnknown);
}

// 'B','U',16 gives kAccessU16, while 'B','U',12 gives kAccessBits; enums map by width like
// unsigned integers; arrays and 'B','P' count as pointers; unions and any other category count as
// bits.
AccessType accessTypeOf(char category, char subtype, uint32_t bits) {
  switch (category) {
    case 'B':
      switch (subtype) {
        case 'U':
          return bits == 8    ? kAccessU8
                 : bits == 16 ? kAccessU16
                 : bits == 32 ? kAccessU32
                              : kAccessBits;
        case 'S':
          return bits == 8    ? kAccessS8
                 : bits == 16 ? kAccessS16
                 : bits == 32 ? kAccessS32
                              : kAccessBits;
        case 'F':
          return bits == 32   ? kAccessF32
                 : bits == 64 ? kAccessF64
                 : bits == 80 ? kAccessF80
                              : kAccessBits;
        case 'P':
          return kAccessPointer;
        default:
          return kAccessBits;
      }
    case 'E':
      return bits == 8    ? kAccessU8
             : bits == 16 ? kAccessU16
             : bits == 32 ? kAccessU32
                          : kAccessBits;
    case 'S':
      return kAccessStructure;
    case 'A':
      return kAccessPointer;
    default:  // unions
      return kAccessBits;
  }
}

// A literal index is used as it is; a variable index is read from the index slots of the calling
// thread.
uint32_t indexValue(const AccessContext& context, const PathComponent& component, int64_t& index) {
  if (component.index == PathComponent::Index::kNumber) {
    index = component.number;
    return 0;
  }
  return readIndex(context.indexSlots, context.thread, component.variable, index);
}

uint32_t loadWord(const uint8_t* at) {
  // memcpy allows a word at any byte offset without an aligned load.
  uint32_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The bit field's word and shift; checks that the word lies inside the
// structure and the field inside the word.
uint32_t locateBits(const FieldProperty& property, uint32_t function, uint32_t& byte,
                    uint32_t& shift) {
  // The whole field must fit in one 32-bit word.
  if (property.sizeBits > 32 || property.bitPosition + property.sizeBits > 32) {
    return typeError(function, kMsgDescErrorTypeUnknown);
  }
  // bitPosition counts from the word's high end: bitOffset 37 with bitPosition 5 gives start 32
  // and byte 4, which needs a structure of at least 8 bytes, and sizeBits 3 gives shift (32 − 3 −
  // 5) % 32 = 24.
  const uint32_t start = property.bitOffset - property.bitPosition;
  if (start % 8 != 0) return typeError(function, kMsgDescErrorAlignment);
  byte = start / 8;
  if (uint64_t{byte} + 4 > property.structureBits / 8) {
    return typeError(function, kMsgDescErrorTypeUnknown);
  }
  // The % 32 turns a full 32-bit field at position 0 into shift 0 instead of 32.
  shift = (32 - property.sizeBits - property.bitPosition) % 32;
  return 0;
}

uint32_t insertBits(const FieldProperty& property, uint8_t* structure, uint32_t value,
                    uint32_t function) {
  uint32_t byte = 0, shift = 0;
  if (uint32_t error = locateBits(property, function, byte, shift); error != 0) return error;
  // Only bits under the mask change; value bits wider than the field are dropped by the final &
  // mask.
  const uint32_t mask = bitMask(property.sizeBits) << shift;
  const uint32_t word = (loadWord(structure + byte) & ~mask) | ((value << shift) & mask);
  std::memcpy(structure + byte, &word, sizeof word);
  return 0;
}

uint32_t byteAligned(const FieldProperty& property, uint32_t function) {
  // Every access other than bit fields needs a whole-byte offset.
  return property.bitOffset % 8 == 0 ? 0 : typeError(function, kMsgDescErrorAlignment);
}

}  // namespace

uint32_t typeSizeBits(TypeCaches& caches, const char* typeName, uint32_t& bits) {
  top_handle type = caches.type(typeName);
  if (type == nullptr) return typeError(kFindType, kMsgDescErrorNotFound);
  if (uint32_t error = throughTypedefs(caches, type); error != 0) return error;
  bits = top_BITSIZE(type);
  return 0;
}

uint32_t resolveField(AccessContext& context, const char* typeName, std::string_view path,
                      FieldProperty& property) {
  TypeCaches& caches = context.caches;
  top_handle type = caches.type(typeName);
  if (type == nullptr) return typeError(kFindType, kMsgDescErrorNotFound);
  FieldProperty found;
  // The field must end inside the top type's size; this is checked once the last component is
  // reached.
  found.structureBits = top_BITSIZE(type);
  uint64_t offset = 0;
  std::string_view rest = path;
  for (;;) {
    if (uint32_t error = toStructure(caches, type); error != 0) return error;
    PathComponent component;
    if (!splitPathComponent(rest, component)) {
      return typeError(kExtractFieldName, kMsgDescErrorParameters);
    }
    top_field field = top_FIELD(type);
    while (field != nullptr && component.name != top_F_NAME(field)) field = top_F_SUIVANT(field);
    if (field == nullptr) return typeError(kGetStructFieldProperty, kMsgDescErrorNotFound);
    found.bitPosition = top_F_BITPOS(field);
    // Offsets add up level by level: an outer field at bit 64 and an inner one at bit 8 give 72.
    offset += found.bitPosition;
    top_handle fieldType = caches.fieldType(field, type);
    if (fieldType == nullptr) return typeError(kFieldType, kMsgDescErrorNotFound);
    // An indexed component needs an array field, even through typedefs. The index must lie in
    // 0..count − 1, and index × element size is added: index 3 of 16-bit elements adds 48.
    if (component.index != PathComponent::Index::kNone) {
      if (uint32_t error = throughTypedefs(caches, fieldType); error != 0) return error;
      if (top_CATEGORY(fieldType) != 'A') {
        return typeError(kManageIndiceList, kMsgDescErrorNotAllowed);
      }
      int64_t index = 0;
      if (uint32_t error = indexValue(context, component, index); error != 0) return error;
      if (index < 0 || index >= int64_t{top_A_NBELEM(fieldType)}) {
        return typeError(kUpdatePropertyOffset, kMsgDescErrorLimit);
      }
      fieldType = caches.arrayElement(fieldType);
      if (fieldType == nullptr) return typeError(kArrayElement, kMsgDescErrorNotFound);
      offset += static_cast<uint64_t>(index) * top_BITSIZE(fieldType);
    }
    if (component.rest.empty()) {
      found.bitOffset = static_cast<uint32_t>(offset);
      // The size is taken before typedefs are followed; the access type is taken after.
      found.sizeBits = top_BITSIZE(fieldType);
      // A field declared through a typedef is reached as what it names.
      if (uint32_t error = throughTypedefs(caches, fieldType); error != 0) return error;
      found.access =
          accessTypeOf(top_CATEGORY(fieldType), top_SUBTYPE(fieldType), top_BITSIZE(fieldType));
      if (offset + found.sizeBits > found.structureBits) {
        return typeError(kFillFieldProperty, kMsgDescErrorLimit);
      }
      property = found;
      return 0;
    }
    // The field's type becomes the type searched for the next component.
    type = fieldType;
    rest = component.rest;
  }
}

// Number of bytes copied to or from the caller's value buffer: bit fields use 1, 2 or 4 bytes by
// width; F80 uses 8; structures use their whole byte size.
uint32_t valueBytes(const FieldProperty& property) {
  switch (property.access) {
    case kAccessBits:
      return property.sizeBits <= 8 ? 1 : property.sizeBits <= 16 ? 2 : 4;
    case kAccessU8:
    case kAccessS8:
      return 1;
    case kAccessU16:
    case kAccessS16:
      return 2;
    case kAccessU32:
    case kAccessS32:
    case kAccessF32:
    case kAccessPointer:
      return 4;
    case kAccessF64:
    case kAccessF80:
      return 8;
    case kAccessStructure:
      return property.sizeBits / 8;
  }
  return 0;
}

// A bit field is shifted down, masked and stored as its low valueBytes bytes; any other field is
// copied straight from its byte offset, and pointers narrower than 32 bits are refused.
uint32_t readField(const FieldProperty& property, const uint8_t* structure, void* value) {
  if (property.access == kAccessBits) {
    uint32_t byte = 0, shift = 0;
    if (uint32_t error = locateBits(property, kGetField, byte, shift); error != 0) return error;
    const uint32_t bits = (loadWord(structure + byte) >> shift) & bitMask(property.sizeBits);
    // Little-endian: the low bytes of the word are the value's first bytes.
    std::memcpy(value, &bits, valueBytes(property));
    return 0;
  }
  if (uint32_t error = byteAligned(property, kGetField); error != 0) return error;
  if (property.access == kAccessPointer && property.sizeBits < 32) {
    return typeError(kGetField, kMsgDescErrorTypeUnknown);
  }
  std::memcpy(value, structure + property.bitOffset / 8, valueBytes(property));
  return 0;
}

uint32_t writeField(const FieldProperty& property, uint8_t* structure, const void* value) {
  if (property.access == kAccessBits) {
    uint32_t bits = 0;
    std::memcpy(&bits, value, valueBytes(property));
    return insertBits(property, structure, bits, kSetField);
  }
  if (uint32_t error = byteAligned(property, kSetField); error != 0) return error;
  if (property.access == kAccessPointer) return 0;  // a phone address is never copied in
  std::memcpy(structure + property.bitOffset / 8, value, valueBytes(property));
  return 0;
}

// The number is converted to the field's kind: F32 gets a float, F64 and F80 both get an 8-byte
// double, and integers keep their low bytes, so 300 into a U8 field stores 44.
uint32_t setFieldNumber(const FieldProperty& property, uint8_t* structure, int32_t number) {
  if (property.access == kAccessBits) {
    return insertBits(property, structure, static_cast<uint32_t>(number), kSetNumField);
  }
  if (uint32_t error = byteAligned(property, kSetNumField); error != 0) return error;
  uint8_t* at = structure + property.bitOffset / 8;
  const uint32_t bits = static_cast<uint32_t>(number);
  switch (property.access) {
    case kAccessF32: {
      const float converted = static_cast<float>(number);
      std::memcpy(at, &converted, sizeof converted);
      return 0;
    }
    case kAccessF64:
    case kAccessF80: {
      const double converted = static_cast<double>(number);
      std::memcpy(at, &converted, sizeof converted);
      return 0;
    }
    case kAccessStructure:
      // A number cannot be stored into a whole structure.
      return typeError(kSetNumField, kMsgDescErrorTypeUnknown);
    case kAccessPointer:
      if (property.sizeBits != 32) return typeError(kSetNumField, kMsgDescErrorTypeUnknown);
      break;
    default:
      break;
  }
  // Little-endian: the low bytes of the number are its first bytes.
  std::memcpy(at, &bits, valueBytes(property));
  return 0;
}

// Reverses the byte order of a 2- or 4-byte field through the caller's function. 8-bit fields only
// get the alignment check and are returned without swapping. Among structures and pointers, only
// 32-bit ones and 16-bit structures qualify.
uint32_t swapField(const FieldProperty& property, uint8_t* structure, t_vadedov_FctSwapValue swap) {
  int32_t bytes = 0;
  switch (property.access) {
    case kAccessU8:
    case kAccessS8:
      return byteAligned(property, kSwapField);
    case kAccessU16:
    case kAccessS16:
      bytes = 2;
      break;
    case kAccessU32:
    case kAccessS32:
      bytes = 4;
      break;
    case kAccessStructure:
    case kAccessPointer:
      if (property.sizeBits == 16 && property.access == kAccessStructure) {
        bytes = 2;
      } else if (property.sizeBits == 32) {
        bytes = 4;
      } else {
        return typeError(kSwapField, kMsgDescErrorTypeUnknown);
      }
      break;
    default:
      return typeError(kSwapField, kMsgDescErrorTypeUnknown);
  }
  if (uint32_t error = byteAligned(property, kSwapField); error != 0) return error;
  if (swap == nullptr) {
    // A missing swap function is reported as an access-layer error with function number 11, not as
    // a type-layer error.
    return msgDescErrorWord(kMsgDescLayerAccess, 11, kMsgDescErrorNullPointer);
  }
  return swap(structure + property.bitOffset / 8, bytes);
}

}  // namespace zor::msgdesc
