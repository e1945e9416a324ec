#pragma once
// The C interface of msgdesc.so: symbolic values from symbol.def, and
// message structures described by symbol.top, allocated by type name and
// reached by field path ("s_MsgHeader.v_Length", "a_Slot[vl_Index].v_Id").
// Modules bind these names at run time through GetModuleMethod under the
// module name "msgdesc"; the typedefs below are the signatures to bind with.
//
// Results are error words, 0 for success: bits 31..24 the layer
// (kMsgDescLayer...), bits 23..16 the function within it, bits 15..8 the
// error number (kMsgDescError...). An out argument is written only on
// success (dvg2_18StructAlloc writes null on failure).
//
// Every structure access runs under the process-shared semaphore
// "VadedovSemaphore", so the functions may be called from any thread. Index
// variables (dvg2_13SetAsIndice) belong to the thread that sets them.
#include <cstdint>
#include <cstdio>

extern "C" {

// ---- Exported data -------------------------------------------------------

// One node of the definition table (symbol.def names and values).
typedef struct t_vadedov_DefElmt {
  struct t_vadedov_DefElmt* p_Next;
  char* p_Name;
  int32_t v_Value;
} t_vadedov_DefElmt;

// One entry of a type cache: a key and either a top handle (kind 0) or a
// nested list (kind 1).
typedef struct t_vadedov_TopListEntry {
  char a_Key[52];
  void* p_Value;
  int32_t v_Kind;
} t_vadedov_TopListEntry;

// A most-recently-used list: entries [0, v_Count) from most to least
// recently used.
typedef struct t_vadedov_TopList {
  int32_t v_Count;
  int32_t v_Capacity;
  int32_t v_Kind;
  t_vadedov_TopListEntry* a_Entry;
} t_vadedov_TopList;

typedef struct t_vadedov_IndiceEntry {
  int32_t* p_Variable;
  uint32_t v_Key;
  char a_Name[32];
} t_vadedov_IndiceEntry;

// One thread's index variables.
typedef struct t_vadedov_IndiceSlot {
  t_vadedov_IndiceEntry a_Entry[20];
  uint64_t v_ThreadId;  // 0 = no owner
  int32_t v_Count;
} t_vadedov_IndiceSlot;

// What the error callback receives.
typedef struct t_vadedov_ErrorRecord {
  char a_File[256];
  uint32_t v_Line;
  uint32_t v_Error;
  uint32_t v_Macro;
} t_vadedov_ErrorRecord;

// Converts the value at `address` in place between the PC's and the phone's
// byte order; `sizeBytes` is 2 or 4. Returns an error word.
typedef uint32_t (*t_vadedov_FctSwapValue)(void* address, int32_t sizeBytes);
typedef void (*t_vadedov_FctErrCallback)(t_vadedov_ErrorRecord* record);

// ---- Exports ---------------------------------------------------------------

typedef uint32_t (*dvg2_00PcEmbInitFn)(void);
typedef uint32_t (*dvg2_01PcEmbExitFn)(void);
// Definition-table lookups; a missing name leaves `value` unchanged.
typedef uint32_t (*dvg2_02GetProcessValueFn)(const char* name, uint16_t* value);
typedef uint32_t (*dvg2_03GetOperationTypeValueFn)(const char* name, uint16_t* value);
typedef uint32_t (*dvg2_04GetTimerValueFn)(const char* name, uint32_t* value);
typedef uint32_t (*dvg2_05GetConstantValueFn)(const char* name, uint32_t* value);
// Size in bytes of a type (typedefs resolved).
typedef uint32_t (*dvg2_06GetSizeOfStructFn)(const char* typeName, uint32_t* sizeBytes);
// Copies the field's value to `value`: 1, 2, 4 or 8 bytes by the field's
// type, a whole nested structure for structure fields, and for a bit field
// the smallest of 1, 2 or 4 bytes that holds its width.
typedef uint32_t (*dvg2_07GetFieldValueFromStructFn)(const char* typeName, const void* structure,
                                                     const char* fieldPath, void* value);
// Copies the value at `value` (widths as for dvg2_07) into the field.
typedef uint32_t (*dvg2_08SetFieldValueToStructFn)(const char* typeName, void* structure,
                                                   const char* fieldPath, const void* value);
// Converts the field in place through the registered swap function.
typedef uint32_t (*dvg2_09SwapFieldValueFromStructFn)(const char* typeName, void* structure,
                                                      const char* fieldPath);
typedef uint32_t (*dvg2_10SetFctSwapValueFn)(t_vadedov_FctSwapValue swap);
typedef uint32_t (*dvg2_12GetPtrToStructFieldFn)(const char* typeName, void* structure,
                                                 const char* fieldPath, void** fieldAddress);
// Index variable `name` (at most 31 characters) of the calling thread, read
// when a path names it in brackets; `key` (non-zero) groups entries for
// dvg2_22UnsetIndice.
typedef uint32_t (*dvg2_13SetAsIndiceFn)(const char* name, int32_t* variable, uint32_t key);
typedef uint32_t (*dvg2_14SetErrCallbackFn)(t_vadedov_FctErrCallback callback);
// Reports a non-zero error word (log, callback); 0 for 0, else the
// "reported" word (layer 2, function 15, error 58).
typedef uint32_t (*dvg2_15RunErrCallbackFn)(uint32_t macro, uint32_t error, const char* file,
                                            uint32_t line);
// `text` has room for kMsgDescErrorTextBytes; mode 1 short form, else long.
typedef uint32_t (*dvg2_16FormatErrStringFn)(const t_vadedov_ErrorRecord* record, char* text,
                                             int32_t mode);
// A structure of the type's size, every byte 0xCC; free with dvg2_24.
typedef uint32_t (*dvg2_18StructAllocFn)(const char* typeName, void** structure);
// Sets the field from a number, converted by the field's type.
typedef uint32_t (*dvg2_21SetNumFieldValueToStructFn)(const char* typeName, void* structure,
                                                      const char* fieldPath, int32_t number);
typedef uint32_t (*dvg2_22UnsetIndiceFn)(uint32_t key);
typedef uint32_t (*dvg2_24StructFreeFn)(void* structure);
// 0 opens the type side (symbol.top) if closed, 1 closes it.
typedef uint32_t (*dvg2_25SetDllTopModeFn)(int32_t mode);

// Register ini files: sections <prefix>0, <prefix>1, ... with REGISTER_NAME,
// REGISTER_ADR, SLAVE_ADDR, BIT_NAME_<k>, BIT_NUM_<k>.
typedef uint32_t (*dvg0_00ReadStringIniFileFn)(const char* file, const char* section,
                                               const char* key, const char* defaultValue,
                                               int32_t bufferBytes, char* buffer, int32_t* length);
typedef uint32_t (*dvg0_01GetRegAddrFn)(const char* file, const char* prefix,
                                        const char* registerName, uint32_t* address);
typedef uint32_t (*dvg0_02GetRegAddrWithI2cAddrFn)(const char* file, const char* prefix,
                                                   const char* registerName, uint32_t* slaveAddress,
                                                   uint32_t* address);
typedef uint32_t (*dvg0_03GetRegAddrWithBitOffsetFn)(const char* file, const char* prefix,
                                                     const char* registerName, const char* bitName,
                                                     uint32_t* address, uint32_t* firstBit,
                                                     uint32_t* bitCount);
typedef uint32_t (*dvg0_04GetMaskFn)(uint32_t firstBit, uint32_t bitCount, uint32_t* mask);

// ---- The exports as built (for code that links msgdesc.so directly) ------
#define ZOR_MSGDESC_API __attribute__((visibility("default")))

ZOR_MSGDESC_API uint32_t dvg2_00PcEmbInit(void);
ZOR_MSGDESC_API uint32_t dvg2_01PcEmbExit(void);
ZOR_MSGDESC_API uint32_t dvg2_02GetProcessValue(const char* name, uint16_t* value);
ZOR_MSGDESC_API uint32_t dvg2_03GetOperationTypeValue(const char* name, uint16_t* value);
ZOR_MSGDESC_API uint32_t dvg2_04GetTimerValue(const char* name, uint32_t* value);
ZOR_MSGDESC_API uint32_t dvg2_05GetConstantValue(const char* name, uint32_t* value);
ZOR_MSGDESC_API uint32_t dvg2_06GetSizeOfStruct(const char* typeName, uint32_t* sizeBytes);
ZOR_MSGDESC_API uint32_t dvg2_07GetFieldValueFromStruct(const char* typeName, const void* structure,
                                                        const char* fieldPath, void* value);
ZOR_MSGDESC_API uint32_t dvg2_08SetFieldValueToStruct(const char* typeName, void* structure,
                                                      const char* fieldPath, const void* value);
ZOR_MSGDESC_API uint32_t dvg2_09SwapFieldValueFromStruct(const char* typeName, void* structure,
                                                         const char* fieldPath);
ZOR_MSGDESC_API uint32_t dvg2_10SetFctSwapValue(t_vadedov_FctSwapValue swap);
ZOR_MSGDESC_API uint32_t dvg2_12GetPtrToStructField(const char* typeName, void* structure,
                                                    const char* fieldPath, void** fieldAddress);
ZOR_MSGDESC_API uint32_t dvg2_13SetAsIndice(const char* name, int32_t* variable, uint32_t key);
ZOR_MSGDESC_API uint32_t dvg2_14SetErrCallback(t_vadedov_FctErrCallback callback);
ZOR_MSGDESC_API uint32_t dvg2_15RunErrCallback(uint32_t macro, uint32_t error, const char* file,
                                               uint32_t line);
ZOR_MSGDESC_API uint32_t dvg2_16FormatErrString(const t_vadedov_ErrorRecord* record, char* text,
                                                int32_t mode);
ZOR_MSGDESC_API uint32_t dvg2_18StructAlloc(const char* typeName, void** structure);
ZOR_MSGDESC_API uint32_t dvg2_21SetNumFieldValueToStruct(const char* typeName, void* structure,
                                                         const char* fieldPath, int32_t number);
ZOR_MSGDESC_API uint32_t dvg2_22UnsetIndice(uint32_t key);
ZOR_MSGDESC_API uint32_t dvg2_24StructFree(void* structure);
ZOR_MSGDESC_API uint32_t dvg2_25SetDllTopMode(int32_t mode);
ZOR_MSGDESC_API uint32_t dvg0_00ReadStringIniFile(const char* file, const char* section,
                                                  const char* key, const char* defaultValue,
                                                  int32_t bufferBytes, char* buffer,
                                                  int32_t* length);
ZOR_MSGDESC_API uint32_t dvg0_01GetRegAddr(const char* file, const char* prefix,
                                           const char* registerName, uint32_t* address);
ZOR_MSGDESC_API uint32_t dvg0_02GetRegAddrWithI2cAddr(const char* file, const char* prefix,
                                                      const char* registerName,
                                                      uint32_t* slaveAddress, uint32_t* address);
ZOR_MSGDESC_API uint32_t dvg0_03GetRegAddrWithBitOffset(const char* file, const char* prefix,
                                                        const char* registerName,
                                                        const char* bitName, uint32_t* address,
                                                        uint32_t* firstBit, uint32_t* bitCount);
ZOR_MSGDESC_API uint32_t dvg0_04GetMask(uint32_t firstBit, uint32_t bitCount, uint32_t* mask);

// Exported data: the tables and state behind the functions. Read them only
// for diagnostics; the functions are the interface.
ZOR_MSGDESC_API extern t_vadedov_DefElmt* a_vadedov_ListOfDefElmt[1000];
ZOR_MSGDESC_API extern t_vadedov_TopList* p_vadedov_TopExtractList;
ZOR_MSGDESC_API extern t_vadedov_TopList* p_vadedov_TopArrayList;
ZOR_MSGDESC_API extern t_vadedov_TopList* p_vadedov_TopTypedefList;
ZOR_MSGDESC_API extern t_vadedov_TopList* p_vadedov_TopFieldList;
ZOR_MSGDESC_API extern t_vadedov_IndiceSlot a_vadedov_indice[10];
ZOR_MSGDESC_API extern const uint32_t a_vadedov_mask[33];
ZOR_MSGDESC_API extern int32_t v_vadedov_PcEmbIsInitialized;
ZOR_MSGDESC_API extern int32_t v_vadedov_DllTopIsInitialized;
ZOR_MSGDESC_API extern t_vadedov_FctErrCallback v_vadedov_FctErrCallback;
ZOR_MSGDESC_API extern t_vadedov_FctSwapValue v_vadedov_FctSwapValue;
ZOR_MSGDESC_API extern void* v_vadedov_Semaphore;  // the semaphore object
ZOR_MSGDESC_API extern FILE* p_vadedov_LogFile;    // pcembind.log, or null

}  // extern "C"

namespace zor::framework {

inline constexpr const char* kMsgDescModuleName = "msgdesc";
inline constexpr int kMsgDescErrorTextBytes = 501;
inline constexpr int kMsgDescDefinitionBuckets = 1000;
inline constexpr int kMsgDescIndiceSlots = 10;
inline constexpr int kMsgDescIndiceEntries = 20;

enum MsgDescLayer : uint32_t {
  kMsgDescLayerRegister = 0,
  kMsgDescLayerAccess = 2,
  kMsgDescLayerType = 3,
  kMsgDescLayerDefinition = 4,
};

enum MsgDescError : uint32_t {
  kMsgDescErrorNone = 0,
  kMsgDescErrorParameters = 7,
  kMsgDescErrorNotAllowed = 26,
  kMsgDescErrorAllocate = 34,
  kMsgDescErrorOpenFile = 52,
  kMsgDescErrorNullPointer = 53,
  kMsgDescErrorNotFound = 54,
  kMsgDescErrorAlignment = 55,
  kMsgDescErrorTypeUnknown = 56,
  kMsgDescErrorLimit = 57,
  kMsgDescErrorReported = 58,
  kMsgDescErrorNotInitialised = 65,
  kMsgDescErrorTypeSideClosed = 66,
};

constexpr uint32_t msgDescErrorWord(uint32_t layer, uint32_t function, uint32_t error) {
  return (layer << 24) | ((function & 0xFF) << 16) | ((error & 0xFF) << 8);
}
constexpr uint32_t msgDescErrorNumber(uint32_t word) {
  return (word >> 8) & 0xFF;
}

}  // namespace zor::framework
