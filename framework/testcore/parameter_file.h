#pragma once
// The checked parameter file: the raw image of one section, named after its
// file number, version byte and checksum byte ("c00501a7.bat").
#include <cstdint>
#include <string>

namespace zor::testcore {

// "c" + "%03d" number + "%02x" version + "%02x" checksum + extension.
std::string parameterFileName(uint16_t fileNumber, uint8_t version, uint8_t checksum,
                              const char* extension);

// 0 or the error number (240-249).
uint32_t writeParameterFile(uint16_t fileNumber, const uint8_t* image, uint16_t sizeBytes,
                            const char* extension);
uint32_t readParameterFile(const char* fileName, uint8_t* buffer, uint16_t sizeBytes);

// The calling thread's directory for parameter files with a name of no
// directory ("" or null: the current directory again).
void setParameterDirectory(const char* directory);

uint8_t checksum8(const uint8_t* data, size_t length);

}  // namespace zor::testcore
