#pragma once
// The exports of testcore.so: byte order, checksums and number conversions,
// the checked parameter file, the test configuration ini helpers, time-outs,
// help, and the process-wide values of the framework. Other modules bind
// these names at run time through the loader under the module name
// "testcore"; the typedefs give the addresses their types.
#include <cstdint>

extern "C" {

// Set/get accessors: mode 1 sets from *value, mode 2 copies into *value.
// A null pointer answers 1, otherwise 0.
typedef uint32_t (*Dv03SetGetU16Fn)(int32_t mode, uint16_t* value);
typedef uint32_t (*Dv03SetGetU32Fn)(int32_t mode, uint32_t* value);
typedef uint32_t (*Dv03SetGetU8Fn)(int32_t mode, uint8_t* value);

typedef uint32_t (*Dv00IntTopFn)(void);
typedef uint32_t (*Dv00InitVarFn)(void);
typedef uint8_t (*Dv03ChecksumFn)(const uint8_t* data, uint16_t length);

typedef uint16_t (*Dv05SwapU16Fn)(uint16_t value);
typedef uint32_t (*Dv05SwapU32Fn)(uint32_t value);
typedef uint8_t (*Dv05SetEndiannessFn)(uint8_t mode);
typedef uint8_t (*Dv05GetEndiannessFn)(uint8_t* mode);
// The swap function testmain registers in msgdesc: converts the 2- or 4-byte
// value at `address` in place; always 0.
typedef uint32_t (*Dv05SwapValueFn)(void* address, int32_t sizeBytes);

// The parameter file (the raw image of one section; see docs/framework.md).
// Results: 0, or ((0x04GG00 | error) << 8) with GG the export number and the
// error 240 (open), 241 (short read), 242 (write), 243 (checksum), 244
// (version), 245 (signature), 248 (name not a parameter file), 249 (name of
// an update file).
typedef uint32_t (*Dv04WriteParametersFileFn)(int32_t ignored1, int32_t ignored2,
                                              uint16_t fileNumber, const uint8_t* image,
                                              uint16_t sizeBytes, const char* extension);
typedef uint32_t (*Dv04ReadParametersFileFn)(const char* fileName, uint8_t* buffer,
                                             uint16_t sizeBytes);
// Names the directory that the calling thread's parameter files are written
// to and read from (names without a directory); "" or null goes back to the
// process's current directory. Lets threads that serve different phones
// keep their files apart without changing the process's current directory.
// Always 0.
typedef uint32_t (*Dv04SetParametersFileDirectoryFn)(const char* directory);

typedef int32_t (*Dv04ReadIntegerIniFileFn)(const char* file, const char* section, const char* key,
                                            int32_t defaultValue, int32_t* value);

}  // extern "C"

namespace zor::framework {

inline constexpr const char* kTestcoreModuleName = "testcore";

// Parameter file errors (bits 15..8 of the result word).
enum ParameterFileError : uint32_t {
  kParamFileOpen = 240,
  kParamFileShortRead = 241,
  kParamFileWrite = 242,
  kParamFileChecksum = 243,
  kParamFileVersion = 244,
  kParamFileSignature = 245,
  kParamFileBadName = 248,
  kParamFileUpdateName = 249,
};

// The signature every section image carries at byte offset 4, in PC order.
inline constexpr uint32_t kSectionSignature = 0x31323334;

// A record of the test configuration ini (dv04_16 to dv04_18): 112 bytes.
struct TestModuleRecord {
  char key[11];       // "Module_<n>"
  char section[50];   // the value of that key
  char library[50];   // Dll_Name of that section
  uint8_t menuOrder;  // Menu_Order of that section
};
static_assert(sizeof(TestModuleRecord) == 112);

}  // namespace zor::framework
