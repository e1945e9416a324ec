#pragma once
// Register ini files: chip registers described in sections <prefix>0,
// <prefix>1, ... by REGISTER_NAME, REGISTER_ADR (hex), SLAVE_ADDR (hex) and
// BIT_NAME_<k> / BIT_NUM_<k> ("5" or "4-7"). Each call reads the file afresh.
#include <cstdint>

namespace zor::msgdesc {

// Copies the value (or the default) into `buffer`; the length copied, 0 when
// it does not fit (the buffer then holds as much as fits).
int32_t readIniString(const char* file, const char* section, const char* key,
                      const char* defaultValue, int32_t bufferBytes, char* buffer);

struct RegisterInfo {
  uint32_t address = 0;
  uint32_t slaveAddress = 0;
  uint32_t firstBit = 0;
  uint32_t bitCount = 0;
};

// Finds the register (and, when `bitName` is not null, its bit field).
// False when the register or the bit is not described.
bool findRegister(const char* file, const char* prefix, const char* registerName,
                  const char* bitName, RegisterInfo& info);

}  // namespace zor::msgdesc
