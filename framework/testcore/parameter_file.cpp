// dv04_04 / dv04_05: parameter files. A file is written beside its final
// name and renamed over it, so a failed write never leaves a half-written
// file where a good one stood.
//
// Files go to the current directory unless the calling thread named a
// directory of its own (dv04_25): a station writes the backups of several
// phones at once from several threads, and the current directory is the
// whole process's.
#include "parameter_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "byte_order.h"
#include "zor/framework/module_frame.h"
#include "zor/framework/testcore.h"

namespace zor::testcore {
namespace {

using framework::kParamFileBadName;
using framework::kParamFileChecksum;
using framework::kParamFileOpen;
using framework::kParamFileShortRead;
using framework::kParamFileSignature;
using framework::kParamFileUpdateName;
using framework::kParamFileVersion;
using framework::kParamFileWrite;

constexpr size_t kSignatureOffset = 4;

bool signatureMatches(const uint8_t* image, uint16_t sizeBytes) {
  if (sizeBytes < kSignatureOffset + 4) return false;
  uint32_t word;
  std::memcpy(&word, image + kSignatureOffset, 4);
  return word == swapU32(framework::kSectionSignature);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte written as two hexadecimal digits at `text[at]`, or -1.
int hexByteAt(std::string_view text, size_t at) {
  if (at + 2 > text.size()) return -1;
  const int high = hexDigit(text[at]);
  const int low = hexDigit(text[at + 1]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// The file's name without folder and extension.
std::string_view stem(std::string_view path) {
  if (size_t slash = path.find_last_of('/'); slash != std::string_view::npos)
    path.remove_prefix(slash + 1);
  if (size_t dot = path.find_last_of('.'); dot != std::string_view::npos)
    path = path.substr(0, dot);
  return path;
}

// 0, or the open or write error.
uint32_t writeWhole(const std::string& path, const uint8_t* image, uint16_t sizeBytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return kParamFileOpen;
  const bool written = std::fwrite(image, 1, sizeBytes, file) == sizeBytes;
  return (std::fclose(file) == 0) && written ? 0u : static_cast<uint32_t>(kParamFileWrite);
}

// The calling thread's parameter file directory; empty: the current one.
thread_local std::string tParameterDirectory;

// Where a file of that name lies for this thread.
std::string inParameterDirectory(const std::string& name) {
  if (tParameterDirectory.empty() || name.starts_with('/')) return name;
  return tParameterDirectory + "/" + name;
}

}  // namespace

void setParameterDirectory(const char* directory) {
  tParameterDirectory = directory != nullptr ? directory : "";
}

uint8_t checksum8(const uint8_t* data, size_t length) {
  uint8_t sum = 0;
  for (size_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  return sum;
}

std::string parameterFileName(uint16_t fileNumber, uint8_t version, uint8_t checksum,
                              const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "c%03d%02x%02x", fileNumber, version, checksum);
  return std::string(name) + (extension != nullptr ? extension : "");
}

uint32_t writeParameterFile(uint16_t fileNumber, const uint8_t* image, uint16_t sizeBytes,
                            const char* extension) {
  if (image == nullptr || !signatureMatches(image, sizeBytes)) return kParamFileSignature;
  const std::string name =
      inParameterDirectory(parameterFileName(fileNumber, image[1], image[0], extension));
  const std::string temporary = name + ".part" + std::to_string(::getpid());
  uint32_t error = writeWhole(temporary, image, sizeBytes);
  if (error == 0 && std::rename(temporary.c_str(), name.c_str()) != 0) error = kParamFileWrite;
  if (error != 0) std::remove(temporary.c_str());
  return error;
}

uint32_t readParameterFile(const char* fileName, uint8_t* buffer, uint16_t sizeBytes) {
  if (fileName == nullptr || buffer == nullptr) return kParamFileOpen;
  std::FILE* file = std::fopen(inParameterDirectory(fileName).c_str(), "rb");
  if (file == nullptr) return kParamFileOpen;
  const size_t got = std::fread(buffer, 1, sizeBytes, file);
  std::fclose(file);
  if (got < sizeBytes) return kParamFileShortRead;

  // Every check is made; the last one that fails names the error.
  uint32_t error = 0;
  const std::string_view name = stem(fileName);
  const char marker = name.size() >= 8 ? name[name.size() - 8] : '\0';
  if (marker != 'c') error = marker == 'u' ? kParamFileUpdateName : kParamFileBadName;
  if (!signatureMatches(buffer, sizeBytes)) error = kParamFileSignature;
  const int namedVersion = name.size() >= 4 ? hexByteAt(name, name.size() - 4) : -1;
  if (sizeBytes < 2 || namedVersion != buffer[1]) error = kParamFileVersion;
  const int namedChecksum = name.size() >= 2 ? hexByteAt(name, name.size() - 2) : -1;
  if (sizeBytes < 1 || buffer[0] != checksum8(buffer + 1, sizeBytes - 1u) ||
      namedChecksum != buffer[0])
    error = kParamFileChecksum;
  return error;
}

}  // namespace zor::testcore

namespace {

uint32_t parameterFileWord(uint32_t exportNumber, uint32_t error) {
  return error == 0 ? 0 : ((0x040000u | (exportNumber << 8) | error) << 8);
}

}  // namespace

ZOR_MODULE_EXPORT uint8_t dv03_00Checksum(const uint8_t* data, uint16_t length) {
  return data == nullptr ? 0 : zor::testcore::checksum8(data, length);
}

ZOR_MODULE_EXPORT uint32_t dv04_04WriteParametersFile(int32_t /*ignored1*/, int32_t /*ignored2*/,
                                                      uint16_t fileNumber, const uint8_t* image,
                                                      uint16_t sizeBytes, const char* extension) {
  return parameterFileWord(
      0x04, zor::testcore::writeParameterFile(fileNumber, image, sizeBytes, extension));
}

ZOR_MODULE_EXPORT uint32_t dv04_05ReadParametersFile(const char* fileName, uint8_t* buffer,
                                                     uint16_t sizeBytes) {
  return parameterFileWord(0x05, zor::testcore::readParameterFile(fileName, buffer, sizeBytes));
}

ZOR_MODULE_EXPORT uint32_t dv04_25SetParametersFileDirectory(const char* directory) {
  zor::testcore::setParameterDirectory(directory);
  return 0;
}
