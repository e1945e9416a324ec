// The modem job's flow and the preparation of the phone.
#include "comm/modem_job.h"

#include <algorithm>

#include "image/little_endian.h"
#include "image/version_codec.h"
#include "worker/worker_event.h"

namespace zor {
namespace {

// The record is 160 bytes of zeros, except for the flag words written from byte 136 onward; 160 -
// 136 leaves room for six 32-bit words.
constexpr uint32_t kFactoryTestAddress = 0x82000;
constexpr size_t kFactoryTestRecordBytes = 160;
constexpr size_t kFactoryTestFlagsOffset = 136;
constexpr uint32_t kFactoryTestSummaryAddress = 0x81800;
// When a flag word equals this value, the summary counts its stage as not passed.
constexpr uint32_t kFlagToDo = 0xFFFF0000;

constexpr const char* kWriteNvFailed = "Write NV failed!Please look over log!";
constexpr const char* kReadNvFailed = "Failed to read nv item!";

}  // namespace

ModemJob::ModemJob(const ModemJobParts& parts, const JobContext& job, std::string portName)
    : parts_(parts),
      channel_(parts.channel),
      session_(parts.session),
      signals_(parts.signals),
      job_(job),
      traits_(platformTraits(job.image->platform)),
      portName_(std::move(portName)) {}

// The read-back or download runs only when prepare returns kOk. kFailed and kEnded from prepare
// are returned unchanged.
ModemJob::Step ModemJob::run() {
  Step step = prepare();
  if (step == Step::kOk) step = job_.options.runMode == 1 ? readBack() : download();
  return step;
}

bool ModemJob::fail(std::string text) {
  parts_.texts.setFailure(std::move(text));
  return false;
}

// The session makes up to three tries. If all of them fail, fail() stores the step's own text and
// the result is false.
bool ModemJob::command(uint8_t code, const char* failureText) {
  return session_.sendShortCommand(code) || fail(failureText);
}

// The default failure text is set first, so a failure without its own text still reports
// something. The boot-ROM stage runs before the port is opened. Each later step runs only while ok
// holds, so the first failing step's text is the one that stays. USB mode skips GetCom and the
// factory test record, and it is the only mode that verifies the version.
ModemJob::Step ModemJob::prepare() {
  const DownloadOptions& options = job_.options;
  const int mode = options.downloadMode;
  parts_.texts.setFailure(kDefaultFailureText);
  if (mode == kModeUsb) signals_.emit(kEventPhoneAnswered);
  if (traits_.bootRomStage && !bootRomStage()) return Step::kFailed;

  if (!channel_.openPort(portName_)) {
    // The event is emitted here and kEnded is returned, so the worker does not send event 11 for
    // this case.
    signals_.emit(kEventPortUnavailable);
    return Step::kEnded;
  }
  session_.setReadTimeout(parts_.timeouts.frameAnswerMs);

  bool ok = command(modem::kCmdGetMode, "GetMode cmd failed!Please look over log!");
  if (ok && mode != kModeUsb) {
    ok = command(modem::kCmdGetCom, kGetComFailedText);
  }
  if (ok && options.scanFlash) {
    ok = command(modem::kCmdScanFlash, "Scanflash cmd failed!Please look over log!");
  }
  if (ok) ok = command(modem::kCmdSelfcheck, "Selfcheck cmd failed!Please look over log!");
  if (ok) ok = command(modem::kCmdEraseFlash, "Erashflash cmd failed!Please look over log!");
  if (ok && options.setFTM && mode != kModeUsb) ok = writeFactoryTestRecord();
  if (ok && options.verifyVer && mode == kModeUsb) ok = verifyVersion();
  if (ok && options.flashGps) {
    ok = command(modem::kCmdFlashGps, "Flash Gps cmd failed!Please look over log!");
  }
  return ok ? Step::kOk : Step::kFailed;
}

bool ModemJob::writeFactoryTestRecord() {
  std::array<uint8_t, kFactoryTestRecordBytes> record{};
  const auto& words = job_.ftm.flagWord;
  for (size_t i = 0; i < words.size(); ++i) {
    detail::writeLe32(record.data() + kFactoryTestFlagsOffset + 4 * i, words[i]);
  }
  // Each write is read back and compared before going on, and each failure stores its own text.
  // The summary below reads words 0 to 5.
  if (!writeNv(kFactoryTestAddress, record) || !readNvCheck(kFactoryTestAddress, record)) {
    return false;
  }
  // Words at 136..156: calibration, final test, board MMI, assembly MMI,
  // antenna, IMEI.
  const bool calibrated = words[0] != kFlagToDo && words[1] != kFlagToDo;
  // For example, words 2 and 3 both 0 and word 4 equal to kFlagToDo give tested == false, so the
  // summary is 0.
  const bool tested =
      words[2] != 0 || words[3] != 0 || (words[4] != kFlagToDo && words[5] != kFlagToDo);
  std::array<uint8_t, 4> summary{};
  detail::writeLe32(summary.data(), calibrated && tested ? 0xFFFFFFFFu : 0u);
  return writeNv(kFactoryTestSummaryAddress, summary) &&
         readNvCheck(kFactoryTestSummaryAddress, summary);
}

bool ModemJob::writeNv(uint32_t address, std::span<const uint8_t> data) {
  return session_.writeNv(address, data) || fail(kWriteNvFailed);
}

bool ModemJob::readNvCheck(uint32_t address, std::span<const uint8_t> expected) {
  return session_.readNvCheck(address, expected) || fail(kReadNvFailed);
}

bool ModemJob::verifyVersion() {
  std::array<uint8_t, modem::kWriteVersionFrameSize> answer{};
  const auto& header = job_.image->header;
  if (session_.readVersion(answer) != ModemSession::VersionRead::kRead ||
      header.bytes.size() < kImageVersionOffset + kImageVersionOfferedBytes ||
      !versionCodec().matches(std::span<const uint8_t>(answer).subspan(4), header.versionBytes())) {
    return fail("Verifying version number failed!");
  }
  return true;
}

}  // namespace zor
