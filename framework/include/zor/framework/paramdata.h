#pragma once
// The exports of paramdata.so that other code calls by name (module name
// "paramdata"): whole calibration sections between the phone and PC files.
// Results: 0, or 0x64NN.... with NN the export number, a local error in bits
// 15..8 and the link's result byte in bits 7..0; results of testmain and
// testcore calls are passed through.
#include <cstdint>

extern "C" {

typedef uint32_t (*Dva1ResetContextFn)(uint32_t ignored);
typedef uint32_t (*Dva0IntGenericDriverFn)(Dva1ResetContextFn* resetFunction);
typedef uint32_t (*Dva1ReadSizeAndRamAddressFn)(uint32_t timeoutMs, uint8_t section,
                                                uint16_t* sizeBytes, uint32_t* ramAddress);
typedef uint32_t (*Dva1GetSectionStatusFn)(uint32_t timeoutMs, uint8_t section, uint32_t* word,
                                           uint32_t* ramAddress, uint32_t* defaultAddress,
                                           uint16_t* sizeBytes, uint8_t* version, uint8_t* checksum,
                                           uint8_t* ciphered, uint8_t* status);
typedef uint32_t (*Dva1UpdateSectionFn)(uint32_t timeoutMs, uint8_t mode, uint8_t section);
// `buffer` holds the whole section (at most 65535 bytes).
typedef uint32_t (*Dva1SectionTransferFn)(uint32_t timeoutMs, uint8_t* buffer, uint8_t section);
typedef uint32_t (*Dva1WriteFileParametersFn)(uint16_t fileNumber, uint8_t* buffer,
                                              uint16_t sizeBytes, uint8_t sectionKind);
typedef uint32_t (*Dva1ReadFileParametersFn)(const char* fileName, uint8_t* buffer,
                                             uint16_t sizeBytes, uint32_t ignored);

}  // extern "C"

namespace zor::framework {

inline constexpr const char* kParamdataModuleName = "paramdata";
inline constexpr int kSectionCount = 40;
inline constexpr uint32_t kSectionChunkBytes = 3000;

// Section kinds of the NV backup of the station and their file extensions.
inline constexpr uint8_t kSectionKindRadio = 0;   // ".rad"
inline constexpr uint8_t kSectionKindImei = 18;   // ".ime"
inline constexpr uint8_t kSectionKindPatch = 19;  // ".pat"

// Local errors of paramdata (bits 15..8).
enum ParamdataError : uint8_t {
  kParamdataUnexpectedAnswer = 1,
  kParamdataBadSection = 2,  // section number or kind outside 0..39
  kParamdataEmptySection = 7,
};

}  // namespace zor::framework
