#pragma once
// How a one-byte answer to a frame is judged. Each protocol has a table of
// rows (byte range, log text, outcome) and a row for the bytes no other row
// names, which is logged with the byte itself.
#include <cstdint>

#include "log/run_log.h"

namespace zor {

enum class AnswerOutcome {
  kDone,      // frame done
  kPortByte,  // frame done; the byte names the phone's boot port (event 5)
  kRetry,     // next attempt
  kFail,      // frame fails at once
};

struct AnswerRow {
  uint8_t first;  // byte range first..last
  uint8_t last;
  const char* logText;  // "%d" (the byte) only in the row for unknown bytes
  LogLevel level;
  AnswerOutcome outcome;
};

// A protocol's answer table: the row for a byte, and which row is the one
// for unknown bytes.
struct AnswerRule {
  const AnswerRow& (*lookup)(uint8_t answer);
  const AnswerRow* unknown;
};

}  // namespace zor
