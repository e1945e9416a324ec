// The dvg0_ exports: register descriptions read from ini files.
#include <cstdio>

#include "register_ini.h"
#include "zor/framework/module_frame.h"
#include "zor/framework/msgdesc.h"

using namespace zor::framework;
using namespace zor::msgdesc;

namespace {

// Function numbers that registerError packs into the error word, so a caller can tell which export
// failed.
enum : uint32_t {
  kFnReadString = 0,
  kFnRegAddr = 1,
  kFnI2cAddr = 2,
  kFnBitOffset = 3,
  kFnMask = 4
};

// Builds the export's error word in the register layer from the function number and the cause.
uint32_t registerError(uint32_t function, uint32_t error) {
  return msgDescErrorWord(kMsgDescLayerRegister, function, error);
}

// Entry and exit of an export in the loader's trace log (when running
// under the loader).
class TracedCall {
 public:
  // The constructor writes the entry record (mode 0) and the destructor the exit record (mode 1),
  // so every return path of a traced export is logged once the object is made at its top.
  explicit TracedCall(const char* name) : name_(name) { trace(0); }
  ~TracedCall() { trace(1); }

 private:
  void trace(int32_t mode) {
    // Bound once per process through the static; when binding yields null, no record is written.
    static BoundMethod<DllTraceLogTimeFn> logTime(kModLoaderModuleName, "DllTraceLogTime");
    if (DllTraceLogTimeFn log = logTime()) log(mode, name_);
  }
  const char* name_;
};

// Prints the short-buffer message to stderr only when SetPopupError is bound and, asked with 2,
// answers 1; otherwise a cut value stays silent.
void reportShortBuffer() {
  static BoundMethod<SetPopupErrorFn> popup(kModLoaderModuleName, "SetPopupError");
  SetPopupErrorFn query = popup();
  if (query == nullptr || query(2) != 1) return;
  std::fputs(
      "[Error VADEDOV] error\nfunction dvg3_21ReadStringIniFile :\n the buffer is not large "
      "enough!\n",
      stderr);
}

}  // namespace

// Invalid arguments give 0 with *length set to 0 rather than an error word; otherwise the result
// and *length both carry the copied length, 0 when the value did not fit.
ZOR_MODULE_EXPORT uint32_t dvg0_00ReadStringIniFile(const char* file, const char* section,
                                                    const char* key, const char* defaultValue,
                                                    int32_t bufferBytes, char* buffer,
                                                    int32_t* length) {
  if (file == nullptr || buffer == nullptr || bufferBytes <= 0) {
    if (length != nullptr) *length = 0;
    return 0;
  }
  const int32_t copied = readIniString(file, section, key, defaultValue, bufferBytes, buffer);
  // readIniString returns 0 both for an empty value and for a cut one; a non-empty buffer tells
  // the cut case apart, so only that is reported.
  if (copied == 0 && buffer[0] != '\0') reportShortBuffer();
  if (length != nullptr) *length = copied;
  return static_cast<uint32_t>(copied);
}

ZOR_MODULE_EXPORT uint32_t dvg0_01GetRegAddr(const char* file, const char* prefix,
                                             const char* registerName, uint32_t* address) {
  TracedCall traced("dvg0_01GetRegAddr");
  if (!file || !prefix || !registerName || !address) {
    return registerError(kFnRegAddr, kMsgDescErrorNullPointer);
  }
  RegisterInfo info;
  // An address of 0 counts as not described, since a missing or non-hex REGISTER_ADR reads as 0.
  if (!findRegister(file, prefix, registerName, nullptr, info) || info.address == 0) {
    return registerError(kFnRegAddr, kMsgDescErrorParameters);
  }
  *address = info.address;
  return 0;
}

ZOR_MODULE_EXPORT uint32_t dvg0_02GetRegAddrWithI2cAddr(const char* file, const char* prefix,
                                                        const char* registerName,
                                                        uint32_t* slaveAddress, uint32_t* address) {
  TracedCall traced("dvg0_02GetRegAddrWithI2cAddr");
  if (!file || !prefix || !registerName || !slaveAddress || !address) {
    return registerError(kFnI2cAddr, kMsgDescErrorNullPointer);
  }
  RegisterInfo info;
  // Both addresses must be non-zero; a missing SLAVE_ADDR reads as 0 and fails here.
  if (!findRegister(file, prefix, registerName, nullptr, info) || info.address == 0 ||
      info.slaveAddress == 0) {
    return registerError(kFnI2cAddr, kMsgDescErrorParameters);
  }
  *slaveAddress = info.slaveAddress;
  *address = info.address;
  return 0;
}

ZOR_MODULE_EXPORT uint32_t dvg0_03GetRegAddrWithBitOffset(const char* file, const char* prefix,
                                                          const char* registerName,
                                                          const char* bitName, uint32_t* address,
                                                          uint32_t* firstBit, uint32_t* bitCount) {
  TracedCall traced("dvg0_03GetRegAddrWithBitOffset");
  if (!file || !prefix || !registerName || !bitName || !address || !firstBit || !bitCount) {
    return registerError(kFnBitOffset, kMsgDescErrorNullPointer);
  }
  RegisterInfo info;
  // bitCount 0 comes from a range running backwards, such as "7-4", and is refused like a missing
  // register.
  if (!findRegister(file, prefix, registerName, bitName, info) || info.address == 0 ||
      info.bitCount == 0) {
    return registerError(kFnBitOffset, kMsgDescErrorParameters);
  }
  *address = info.address;
  *firstBit = info.firstBit;
  *bitCount = info.bitCount;
  return 0;
}

ZOR_MODULE_EXPORT uint32_t dvg0_04GetMask(uint32_t firstBit, uint32_t bitCount, uint32_t* mask) {
  if (mask == nullptr) return registerError(kFnMask, kMsgDescErrorNullPointer);
  // Shifting a 32-bit value by 32 or more is undefined, so full-width counts and out-of-range
  // offsets are handled apart. Example: firstBit 4, bitCount 3 gives bits 0x7 and mask 0x70; bits
  // shifted past bit 31 are dropped.
  const uint32_t bits = bitCount >= 32 ? 0xFFFFFFFFu : (uint32_t{1} << bitCount) - 1;
  *mask = firstBit >= 32 ? 0 : bits << firstBit;
  return 0;
}
