#pragma once
// The C interface of nvstore.so: reads a phone's production text and raw NV
// blocks over the phone's serial port while the phone sits in its boot ROM
// (the protocol is in docs/nvstore.md).
//
// The link is kept per calling thread: several workers may use the library at
// once on different ports, each on its own thread, and never share a link.
// Results are Windows-style truth values: 1 true, 0 false.
//
// - InitNVComm(port) opens the port by name through the serial device map
//   and checks that a phone answers; 1 when it does. A link the thread still
//   has open is closed first.
// - ReadProductionParam(buffer, size) fills `buffer` with the production
//   text, zero-terminated and cut to size - 1 characters; 1 on success.
// - ReadNVParam(address, size, buffer) reads `size` (1 to 2048) bytes of the
//   NV block at `address`; 1 on success. The first 32-bit word of a block is
//   0 when the block is valid.
// - CloseNVComm() closes the thread's link; harmless without one.
// No call waits longer than a few seconds, whatever the line does.
#include <stdint.h>

extern "C" {

typedef int (*InitNVCommFn)(const char* port);
typedef int (*ReadProductionParamFn)(char* buffer, int size);
typedef int (*ReadNVParamFn)(uint32_t address, int size, uint8_t* buffer);
typedef void (*CloseNVCommFn)(void);

}  // extern "C"

namespace zor::framework {

inline constexpr const char* kNvStoreLibrary = "nvstore.so";
inline constexpr int kProductionTextBytes = 160;
inline constexpr int kNvBlockBytes = 2048;

}  // namespace zor::framework
