// The exports of msgdesc.so: the module frame and the dvg2_ structure
// access functions over the definition table and the type description.
#include <cstdlib>
#include <cstring>

#include "definition_table.h"
#include "error_report.h"
#include "field_access.h"
#include "index_lists.h"
#include "pcemb.h"
#include "zor/framework/module_frame.h"

using namespace zor::framework;
using namespace zor::msgdesc;

extern "C" {
// Both hooks are read and written only through atomic loads and stores in this file, so
// registering one takes no structure lock.
ZOR_MSGDESC_API t_vadedov_FctErrCallback v_vadedov_FctErrCallback = nullptr;
ZOR_MSGDESC_API t_vadedov_FctSwapValue v_vadedov_FctSwapValue = nullptr;
// Indexed by a bit count from 0 to 32 inclusive, hence 33 entries; bitMask yields the same words
// without the table.
const uint32_t a_vadedov_mask[33] = {
    0x0,       0x1,        0x3,        0x7,        0xF,       0x1F,      0x3F,
    0x7F,      0xFF,       0x1FF,      0x3FF,      0x7FF,     0xFFF,     0x1FFF,
    0x3FFF,    0x7FFF,     0xFFFF,     0x1FFFF,    0x3FFFF,   0x7FFFF,   0xFFFFF,
    0x1FFFFF,  0x3FFFFF,   0x7FFFFF,   0xFFFFFF,   0x1FFFFFF, 0x3FFFFFF, 0x7FFFFFF,
    0xFFFFFFF, 0x1FFFFFFF, 0x3FFFFFFF, 0x7FFFFFFF, 0xFFFFFFFF};
}  // extern "C"

namespace {

// Function numbers that form the middle part of every access-layer error word, so a reported error
// names the export that raised it.
enum : uint32_t {
  kFnInit = 0,
  kFnProcess = 2,
  kFnOperationType = 3,
  kFnTimer = 4,
  kFnConstant = 5,
  kFnSizeOfStruct = 6,
  kFnGetField = 7,
  kFnSetField = 8,
  kFnSwapField = 9,
  kFnSetSwap = 10,
  kFnFieldPointer = 12,
  kFnSetIndice = 13,
  kFnSetCallback = 14,
  kFnRunCallback = 15,
  kFnFormat = 16,
  kFnAlloc = 18,
  kFnSetNumField = 21,
  kFnUnsetIndice = 22,
  kFnFree = 24,
  kFnTopMode = 25,
};

// Builds an error word of the access layer, tagged with one of the function numbers above.
constexpr uint32_t accessError(uint32_t function, uint32_t error) {
  return msgDescErrorWord(kMsgDescLayerAccess, function, error);
}

// The checks every access function makes, in order: arguments, then the
// definition side, then (for structure functions) the type side.
uint32_t checkReady(uint32_t function, bool argumentsPresent, bool needsTypes) {
  // The order matters: a null argument is reported even before initialisation, and a closed type
  // side is reported only once the definition side is known to be up.
  if (!argumentsPresent) return accessError(function, kMsgDescErrorNullPointer);
  if (!pcEmbInitialised()) return accessError(function, kMsgDescErrorNotInitialised);
  if (needsTypes && !typeSideOpen()) return accessError(function, kMsgDescErrorTypeSideClosed);
  return 0;
}

// Shared by the four value getters. It checks the arguments and the definition side only, because
// the values come from the definition table filled from symbol.def, not from the type description.
// It then converts the stored value to the caller's type T, which is uint16_t for processes and
// operation types.
template <typename T>
uint32_t lookupSymbol(uint32_t function, const char* name, T* value) {
  StructureLock lock;
  if (uint32_t error = checkReady(function, name != nullptr && value != nullptr, false)) {
    return error;
  }
  const t_vadedov_DefElmt* node = findSymbol(a_vadedov_ListOfDefElmt, name);
  if (node == nullptr) {
    // A missing name is reported under the definition layer, not the access layer.
    return msgDescErrorWord(kMsgDescLayerDefinition, 11, kMsgDescErrorNotFound);
  }
  *value = static_cast<T>(node->v_Value);
  return 0;
}

// Resolves the field under the lock and runs `work` on it.
template <typename Work>
uint32_t withField(uint32_t function, const char* typeName, const void* structure, const char* path,
                   bool extraPresent, Work work) {
  // The lock lives for the whole call, so field resolution and the read or write in `work` see the
  // same caches and index slots.
  StructureLock lock;
  // extraPresent carries each function's own pointer check (value or fieldAddress), which is
  // folded into the same null-pointer error.
  const bool present = typeName != nullptr && structure != nullptr && path != nullptr;
  if (uint32_t error = checkReady(function, present && extraPresent, true)) return error;
  // Index variables named in the path resolve only against the calling thread's slot.
  AccessContext context{typeCaches(), a_vadedov_indice, currentThreadId()};
  FieldProperty property;
  if (uint32_t error = resolveField(context, typeName, path, property)) return error;
  return work(property);
}

// Load hook: initialises the module and passes the result to the error reporter, which returns at
// once when the result is 0.
int processInit() {
  const uint32_t result = pcEmbInit();
  dvg2_15RunErrCallback(1, result, "..\\..\\srce\\dvg1dll", 111);
  return static_cast<int>(result);
}

void close() {
  pcEmbExit();
}

}  // namespace

// Registers close and processInit as the module's hooks.
ZOR_MODULE_FRAME(kMsgDescModuleName, 0, 1,
                 (ModuleHooks{.close = &close, .processInit = &processInit}))

ZOR_MODULE_EXPORT uint32_t dvg2_00PcEmbInit(void) {
  return pcEmbInit();
}

ZOR_MODULE_EXPORT uint32_t dvg2_01PcEmbExit(void) {
  return pcEmbExit();
}

ZOR_MODULE_EXPORT uint32_t dvg2_02GetProcessValue(const char* name, uint16_t* value) {
  return lookupSymbol(kFnProcess, name, value);
}

ZOR_MODULE_EXPORT uint32_t dvg2_03GetOperationTypeValue(const char* name, uint16_t* value) {
  return lookupSymbol(kFnOperationType, name, value);
}

ZOR_MODULE_EXPORT uint32_t dvg2_04GetTimerValue(const char* name, uint32_t* value) {
  return lookupSymbol(kFnTimer, name, value);
}

ZOR_MODULE_EXPORT uint32_t dvg2_05GetConstantValue(const char* name, uint32_t* value) {
  return lookupSymbol(kFnConstant, name, value);
}

ZOR_MODULE_EXPORT uint32_t dvg2_06GetSizeOfStruct(const char* typeName, uint32_t* sizeBytes) {
  StructureLock lock;
  if (uint32_t error = checkReady(kFnSizeOfStruct, typeName && sizeBytes, true)) return error;
  uint32_t bits = 0;
  if (uint32_t error = typeSizeBits(typeCaches(), typeName, bits)) return error;
  *sizeBytes = (bits + 7) / 8;
  return 0;
}

ZOR_MODULE_EXPORT uint32_t dvg2_07GetFieldValueFromStruct(const char* typeName,
                                                          const void* structure,
                                                          const char* fieldPath, void* value) {
  // The lambda captures by reference and runs inside withField while its lock is held.
  return withField(kFnGetField, typeName, structure, fieldPath, value != nullptr,
                   [&](const FieldProperty& property) {
                     return readField(property, static_cast<const uint8_t*>(structure), value);
                   });
}

ZOR_MODULE_EXPORT uint32_t dvg2_08SetFieldValueToStruct(const char* typeName, void* structure,
                                                        const char* fieldPath, const void* value) {
  return withField(kFnSetField, typeName, structure, fieldPath, value != nullptr,
                   [&](const FieldProperty& property) {
                     return writeField(property, static_cast<uint8_t*>(structure), value);
                   });
}

ZOR_MODULE_EXPORT uint32_t dvg2_09SwapFieldValueFromStruct(const char* typeName, void* structure,
                                                           const char* fieldPath) {
  // There is no extra pointer to check, hence the constant true.
  return withField(kFnSwapField, typeName, structure, fieldPath, true,
                   [&](const FieldProperty& property) {
                     // Loaded atomically even inside the lock, because dvg2_10SetFctSwapValue
                     // stores it without the lock. A null function is passed on as it is.
                     auto swap = __atomic_load_n(&v_vadedov_FctSwapValue, __ATOMIC_ACQUIRE);
                     return swapField(property, static_cast<uint8_t*>(structure), swap);
                   });
}

ZOR_MODULE_EXPORT uint32_t dvg2_10SetFctSwapValue(t_vadedov_FctSwapValue swap) {
  // Null is refused, so once a swap function is set it can be replaced but never cleared through
  // this call.
  if (swap == nullptr) return accessError(kFnSetSwap, kMsgDescErrorNullPointer);
  __atomic_store_n(&v_vadedov_FctSwapValue, swap, __ATOMIC_RELEASE);
  return 0;
}

ZOR_MODULE_EXPORT uint32_t dvg2_12GetPtrToStructField(const char* typeName, void* structure,
                                                      const char* fieldPath, void** fieldAddress) {
  return withField(kFnFieldPointer, typeName, structure, fieldPath, fieldAddress != nullptr,
                   [&](const FieldProperty& property) {
                     *fieldAddress = static_cast<uint8_t*>(structure) + property.bitOffset / 8;
                     return 0u;
                   });
}

ZOR_MODULE_EXPORT uint32_t dvg2_13SetAsIndice(const char* name, int32_t* variable, uint32_t key) {
  StructureLock lock;
  // Unlike the structure functions, readiness is checked before the arguments, so a null name on
  // an uninitialised module reports not-initialised.
  if (!pcEmbInitialised()) return accessError(kFnSetIndice, kMsgDescErrorNotInitialised);
  if (!typeSideOpen()) return accessError(kFnSetIndice, kMsgDescErrorTypeSideClosed);
  // Key 0 is refused along with the null pointers, so setIndex never records it.
  if (name == nullptr || variable == nullptr || key == 0) {
    return accessError(kFnSetIndice, kMsgDescErrorNullPointer);
  }
  return setIndex(a_vadedov_indice, currentThreadId(), name, variable, key);
}

ZOR_MODULE_EXPORT uint32_t dvg2_14SetErrCallback(t_vadedov_FctErrCallback callback) {
  if (callback == nullptr) return accessError(kFnSetCallback, kMsgDescErrorNullPointer);
  __atomic_store_n(&v_vadedov_FctErrCallback, callback, __ATOMIC_RELEASE);
  return 0;
}

// Allocates a record and its text on each call, fills the record, formats the short report, logs
// it and hands the record to any registered callback. The callback sees the record only during the
// call, because it is freed afterwards. A nonzero error always returns kMsgDescErrorReported; an
// error of 0 returns 0 with nothing done.
ZOR_MODULE_EXPORT uint32_t dvg2_15RunErrCallback(uint32_t macro, uint32_t error, const char* file,
                                                 uint32_t line) {
  if (error == 0) return 0;
  auto* record = static_cast<t_vadedov_ErrorRecord*>(std::calloc(1, sizeof(t_vadedov_ErrorRecord)));
  auto* text = static_cast<char*>(std::malloc(kMsgDescErrorTextBytes));
  if (record == nullptr || text == nullptr) {
    std::free(record);
    std::free(text);
    return accessError(kFnRunCallback, kMsgDescErrorAllocate);
  }
  // Together with calloc's zeroing, copying at most one byte less than the field keeps a_File
  // terminated when the name is too long.
  if (file != nullptr) std::strncpy(record->a_File, file, sizeof record->a_File - 1);
  record->v_Line = line;
  record->v_Error = error;
  record->v_Macro = macro;
  formatShortReport(*record, text, kMsgDescErrorTextBytes);
  appendLog(text);
  if (auto callback = __atomic_load_n(&v_vadedov_FctErrCallback, __ATOMIC_ACQUIRE)) {
    callback(record);
  }
  std::free(record);
  std::free(text);
  return accessError(kFnRunCallback, kMsgDescErrorReported);
}

ZOR_MODULE_EXPORT uint32_t dvg2_16FormatErrString(const t_vadedov_ErrorRecord* record, char* text,
                                                  int32_t mode) {
  if (record == nullptr || text == nullptr) return accessError(kFnFormat, kMsgDescErrorNullPointer);
  // Mode 1 gives the short report; every other value, 0 included, gives the long one.
  if (mode == 1) {
    formatShortReport(*record, text, kMsgDescErrorTextBytes);
  } else {
    formatLongReport(*record, text, kMsgDescErrorTextBytes);
  }
  return 0;
}

ZOR_MODULE_EXPORT uint32_t dvg2_18StructAlloc(const char* typeName, void** structure) {
  // Cleared first so the caller's pointer is null on every failure path.
  if (structure != nullptr) *structure = nullptr;
  if (!pcEmbInitialised()) return accessError(kFnAlloc, kMsgDescErrorNotInitialised);
  if (!typeSideOpen()) return accessError(kFnAlloc, kMsgDescErrorTypeSideClosed);
  if (typeName == nullptr || structure == nullptr) {
    return accessError(kFnAlloc, kMsgDescErrorNullPointer);
  }
  uint32_t size = 0;
  // dvg2_06GetSizeOfStruct takes the structure lock itself; this function holds none around the
  // call.
  if (uint32_t error = dvg2_06GetSizeOfStruct(typeName, &size)) return error;
  // malloc(0) may return null, which would read as an allocation failure, so a zero-size type gets
  // a 1-byte block instead.
  void* memory = std::malloc(size > 0 ? size : 1);
  if (memory == nullptr) return accessError(kFnAlloc, kMsgDescErrorAllocate);
  // Fields nobody set stand out in a dump.
  std::memset(memory, 0xCC, size);
  *structure = memory;
  return 0;
}

ZOR_MODULE_EXPORT uint32_t dvg2_21SetNumFieldValueToStruct(const char* typeName, void* structure,
                                                           const char* fieldPath, int32_t number) {
  return withField(kFnSetNumField, typeName, structure, fieldPath, true,
                   [&](const FieldProperty& property) {
                     return setFieldNumber(property, static_cast<uint8_t*>(structure), number);
                   });
}

ZOR_MODULE_EXPORT uint32_t dvg2_22UnsetIndice(uint32_t key) {
  StructureLock lock;
  if (!pcEmbInitialised()) return accessError(kFnUnsetIndice, kMsgDescErrorNotInitialised);
  if (!typeSideOpen()) return accessError(kFnUnsetIndice, kMsgDescErrorTypeSideClosed);
  if (key == 0) return accessError(kFnUnsetIndice, kMsgDescErrorNullPointer);
  // An unknown key, or a thread that owns no slot, is not an error and still returns 0.
  unsetIndex(a_vadedov_indice, currentThreadId(), key);
  return 0;
}

ZOR_MODULE_EXPORT uint32_t dvg2_24StructFree(void* structure) {
  // Pairs with dvg2_18StructAlloc, whose block came from malloc.
  if (structure == nullptr) return accessError(kFnFree, kMsgDescErrorNullPointer);
  std::free(structure);
  return 0;
}

ZOR_MODULE_EXPORT uint32_t dvg2_25SetDllTopMode(int32_t mode) {
  StructureLock lock;
  if (!pcEmbInitialised()) return accessError(kFnTopMode, kMsgDescErrorNotInitialised);
  // 0 opens the type side from symbol.top, and 1 closes it and drops every index variable. Opening
  // an open side or closing a closed one does nothing.
  switch (mode) {
    case 0:
      return openTypeSide();
    case 1:
      closeTypeSide();
      return 0;
    default:
      return accessError(kFnTopMode, kMsgDescErrorParameters);
  }
}
