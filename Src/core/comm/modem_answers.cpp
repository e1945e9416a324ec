/*
 * Holds the modem side's two byte tables and looks a byte up by linear search, where the first row
 * whose range holds it wins and a fallback row covers everything else. lookupAnswer, and
 * answerRule built from it, judge the phone's one-byte answers to frames; lookupProgress judges
 * the bytes the modem side sends while it downloads its own part.
 */
#include "comm/modem_answers.h"

#include <array>

namespace zor::modem {
namespace {

using enum AnswerOutcome;

// Rows are tried in order; their ranges do not overlap. 0xAA and 0xD0 end the frame, every byte
// from 0xD1 to 0xFF names the port, 0 and 2 call for another attempt, and 1 and 3-18 fail the
// frame at once.
constexpr std::array<AnswerRow, 22> kAnswers{{
    {0xAA, 0xAA, "UE回答字节ACK.", kLogInfo, kDone},
    {0xD0, 0xD0, "UE进入下载模式.", kLogInfo, kDone},
    {0xD1, 0xFF, "得到UE所用串口号.", kLogInfo, kPortByte},
    {0, 0, "加载数据校验错误.", kLogWarn, kRetry},
    {2, 2, "不完整的帧.", kLogWarn, kRetry},
    {1, 1, "无效的帧类型.", kLogError, kFail},
    {3, 3, "无法识别的命令.", kLogError, kFail},
    {4, 4, "不是期望的帧.", kLogError, kFail},
    {5, 5, "无效的文件类型.", kLogError, kFail},
    {6, 6, "加载文件总体长度不匹配.", kLogError, kFail},
    {7, 7, "加载目标地址错误.", kLogError, kFail},
    {8, 8, "UE单板Flash不存在.", kLogError, kFail},
    {9, 9, "UE单板内存错误.", kLogError, kFail},
    {10, 10, "Modem无法进入下载模式.", kLogError, kFail},
    {11, 11, "用户通知模块错误.", kLogError, kFail},
    {12, 12, "擦除FLASH错误.", kLogError, kFail},
    {13, 13, "写FLASH错误.", kLogError, kFail},
    {14, 14, "读FLASH测试失败.", kLogError, kFail},
    {15, 15, "匹配文件个数失败.", kLogError, kFail},
    {16, 16, "Medom数据传输错误.", kLogError, kFail},
    {17, 17, "单板侧没有该版本信息.", kLogError, kFail},
    {18, 18, "UE单板Flash有错误.", kLogError, kFail},
}};

// Bytes no row names, e.g. 0x40, are logged with their value and retried rather than failed.
constexpr AnswerRow kUnknownAnswer{0, 0xFF, "unknown response. recv %d", kLogWarn, kRetry};

// The percent row spans 0x20-0x84, read as byte minus 0x20: 0x52 is 50 % and 0x84 is 100 %. 0x10
// lies outside every answer row above, so it only has a meaning in this table.
constexpr std::array<ProgressRow, 4> kProgress{{
    {0x10, 0x10, "Medom数据传输错误.", kLogError, ProgressKind::kTransferFailed},
    {0x20, 0x84, "CP上报下载百分比.", kLogInfo, ProgressKind::kPercent},
    {0x8E, 0x8E, "CP开始进入强制下载.", kLogInfo, ProgressKind::kForcedDownload},
    {0x8F, 0x8F, "CP开始擦除FLASH.", kLogInfo, ProgressKind::kErasing},
}};
constexpr ProgressRow kUnknownProgress{0, 0xFF, "unknown response. recv %d", kLogWarn,
                                       ProgressKind::kUnknown};

}  // namespace

const AnswerRow& lookupAnswer(uint8_t answer) {
  for (const AnswerRow& row : kAnswers) {
    if (answer >= row.first && answer <= row.last) return row;
  }
  return kUnknownAnswer;
}

const AnswerRow& unknownAnswerRow() {
  return kUnknownAnswer;
}

AnswerRule answerRule() {
  return {&lookupAnswer, &kUnknownAnswer};
}

const ProgressRow& lookupProgress(uint8_t byte) {
  for (const ProgressRow& row : kProgress) {
    if (byte >= row.first && byte <= row.last) return row;
  }
  return kUnknownProgress;
}

}  // namespace zor::modem
