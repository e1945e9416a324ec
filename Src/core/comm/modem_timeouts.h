#pragma once
// The waits of a modem job, in milliseconds. The defaults are the station's;
// tests and simulations may shorten them before a job starts.
#include <cstdint>

namespace zor {

struct ModemTimeouts {
  uint32_t frameAnswerMs = 2000;       // answer to a frame, and data that follows it
  uint32_t endOfBlockMs = 20000;       // answer to end of block while the phone writes
  uint32_t scanEndOfBlockMs = 130000;  // ... and while it also scans its flash
  uint32_t modemFirstMs = 120000;      // first progress byte of the modem side
  uint32_t modemNextMs = 6000;         // every further progress byte
  uint32_t forcedDownloadMs = 20000;   // byte after "forced download"
  uint32_t modemEraseMs = 30000;       // byte after "erasing its flash"
  uint32_t bootRomSettleMs = 500;      // pause before asking the boot ROM its mode
  uint32_t readbackFirstMs = 60000;    // first block of a read-back
  uint32_t readbackNextMs = 5000;      // every further block
};

}  // namespace zor
