#pragma once
// The exports of testmain.so that other code calls by name (module name
// "testmain"): the framework start and end, the ping, the driver version and
// the phone memory transfers. Every exchange answers a result word: 0, or
// 0x0BNN.... with NN the export number, the phone's or a local error in bits
// 15..8 and the link's result byte in bits 7..0.
#include <cstdint>

#include "zor/framework/paramdata.h"

extern "C" {

typedef void (*Dv11InitVyrVarFn)(void);
typedef void (*Dv11ExitVyrVarFn)(void);
typedef uint32_t (*Dv11TransmissionPingFn)(uint32_t timeoutMs, uint16_t pingValue);
// Two constant words and a third output, always 0.
typedef uint32_t (*Dv11GetDriverVersionFn)(uint32_t* words, uint32_t* third);
// The background-loop message: test mode (0 or 1), mode, the first software
// version word, the second, the four public-key words (an array of 4), and
// the format (1 new message, 0 older one).
typedef uint32_t (*Dv11BackgroundLoopFn)(uint32_t timeoutMs, uint32_t* testMode, uint32_t* mode,
                                         uint32_t* softwareVersion0, uint32_t* softwareVersion1,
                                         uint32_t* publicKey, uint32_t* format);
typedef uint32_t (*Dv11ActivationFn)(uint32_t timeoutMs, uint32_t activation);
typedef uint32_t (*Dv11SendOnlyFn)(uint32_t timeoutMs);
typedef uint32_t (*Dv11AllocateRamFn)(uint32_t timeoutMs, uint32_t sizeBytes, uint32_t mode,
                                      uint32_t pool, uint32_t* address);
typedef uint32_t (*Dv11FreeRamFn)(uint32_t timeoutMs, uint32_t address);
typedef uint32_t (*Dv11IdentificationFn)(uint32_t timeoutMs, uint32_t pin, uint8_t withComplement);
// Memory transfers: phone address, size, PC buffer, memory type (0 or 1).
typedef uint32_t (*Dv11WriteInMemoryFn)(uint32_t timeoutMs, uint32_t address, uint32_t sizeBytes,
                                        const uint8_t* buffer, uint32_t memoryType);
typedef uint32_t (*Dv11ReadFromMemoryFn)(uint32_t timeoutMs, uint32_t address, uint32_t sizeBytes,
                                         uint8_t* buffer, uint32_t memoryType);
// Direction 0 read, 1 write; the transfer goes in pieces of `chunkBytes`.
typedef uint32_t (*Dv11RWMemoryFn)(uint32_t timeoutMs, uint32_t direction, uint32_t totalBytes,
                                   uint32_t address, uint8_t* buffer, uint32_t memoryType,
                                   uint32_t chunkBytes);

}  // extern "C"

namespace zor::framework {

inline constexpr const char* kTestmainModuleName = "testmain";

// Local errors of testmain (bits 15..8).
enum TestmainError : uint8_t {
  kTestmainPingMismatch = 1,  // also zero sizes of a chunked transfer
  kTestmainBadDirectionOrType = 7,
  kTestmainBackgroundLength = 13,
  kTestmainBackgroundIdentity = 14,
  kTestmainNoResetFunction = 53,
  kTestmainNotInitialised = 0xFF,
};

// Identities of the background-loop message.
inline constexpr uint32_t kBackgroundIdentityTestMode0 = 0x42474C46;
inline constexpr uint32_t kBackgroundIdentityTestMode1 = 0x50414944;

}  // namespace zor::framework
