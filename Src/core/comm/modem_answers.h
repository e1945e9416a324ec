#pragma once
// What the phone's answer bytes mean on the modem side: the answer to a
// frame, and the progress bytes the modem side sends while it downloads its
// own part after the end of the image. One table each; the worker and the
// simulated phone read them. Log texts are UTF-8.
#include <cstdint>

#include "comm/answer_row.h"
#include "log/run_log.h"

namespace zor::modem {

using zor::AnswerOutcome;
using zor::AnswerRow;

inline constexpr uint8_t kAnswerAck = 0xAA;
inline constexpr uint8_t kAnswerDownloadMode = 0xD0;
inline constexpr uint8_t kAnswerCheckError = 0;
inline constexpr uint8_t kAnswerIncompleteFrame = 2;
inline constexpr uint8_t kAnswerInvalidFrameType = 1;
inline constexpr uint8_t kAnswerUnknownCommand = 3;
inline constexpr uint8_t kAnswerUnexpectedFrame = 4;
inline constexpr uint8_t kAnswerInvalidFileType = 5;
inline constexpr uint8_t kAnswerFileCountMismatch = 15;
inline constexpr uint8_t kAnswerModemTransferError = 16;
inline constexpr uint8_t kAnswerNoSuchVersion = 17;

// The row for `answer`; bytes no row names get the unknown-response row.
const AnswerRow& lookupAnswer(uint8_t answer);
// The row for bytes no other row names.
const AnswerRow& unknownAnswerRow();
// The two as the rule the modem session judges answers by.
AnswerRule answerRule();

// --- Modem progress bytes ------------------------------------------------

enum class ProgressKind {
  kTransferFailed,  // 0x10
  kPercent,         // 0x20 + p, p = 0..100
  kForcedDownload,  // 0x8E
  kErasing,         // 0x8F
  kUnknown,
};

inline constexpr uint8_t kProgressTransferFailed = 0x10;
inline constexpr uint8_t kProgressPercentBase = 0x20;
inline constexpr uint8_t kProgressComplete = 0x84;  // 100 %
inline constexpr uint8_t kProgressForcedDownload = 0x8E;
inline constexpr uint8_t kProgressErasing = 0x8F;

struct ProgressRow {
  uint8_t first;
  uint8_t last;
  const char* logText;
  LogLevel level;
  ProgressKind kind;
};

// The row for a progress byte; kUnknown (logged "unknown response. recv %d")
// for bytes no row names.
const ProgressRow& lookupProgress(uint8_t byte);

}  // namespace zor::modem
