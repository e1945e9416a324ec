// The wait for the modem side: after the end of image the phone downloads
// its own part and reports it byte by byte.
#include "comm/modem_answers.h"
#include "comm/modem_job.h"
#include "log/run_log.h"
#include "worker/worker_event.h"

namespace zor {

// Progress 0xFF00 is sent first, marking the modem side at 0 %. The first byte may take
// modemFirstMs. After that, onModemProgress sets the wait for each next byte, and the loop ends on
// completion, failure, read error, silence or stop.
bool ModemJob::waitForModem() {
  signals_.emit(kEventProgress, kModemSide);
  signals_.emit(kEventWriting);
  session_.setReadTimeout(parts_.timeouts.modemFirstMs);
  while (signals_.running()) {
    uint8_t byte = 0;
    const int64_t n = session_.recv(&byte, 1);
    if (n < 0) {
      ZOR_LOG(kUnitVCommDownload, kLogError, "CommRecv failed. llRecvLen = %lld",
              static_cast<long long>(n));
      return fail("In CP downloading, CommRecv failed!Please look over log!");
    }
    if (n == 0) {
      // A stop returns false without a failure text. Only a real timeout reports silence and
      // fails.
      if (!signals_.running()) return false;
      channel_.reportSilence();
      ZOR_LOG(kUnitVCommDownload, kLogWarn, "CommRecv time out. llRecvLen = %lld",
              static_cast<long long>(n));
      return fail("In CP downloading, CommRecv time out!Please look over log!");
    }
    switch (onModemProgress(byte)) {
      case ModemProgress::kGoesOn:
        break;
      case ModemProgress::kComplete:
        return true;
      case ModemProgress::kFailed:
        return fail("In CP downloading, Medom data transfer failed!Please look over log!");
    }
  }
  // The job was stopped between bytes, so no failure text is set.
  return false;
}

ModemJob::ModemProgress ModemJob::onModemProgress(uint8_t byte) {
  const ModemTimeouts& timeouts = parts_.timeouts;
  const modem::ProgressRow& row = modem::lookupProgress(byte);
  uint32_t nextTimeoutMs = timeouts.modemNextMs;
  const bool notice =
      row.kind == modem::ProgressKind::kForcedDownload || row.kind == modem::ProgressKind::kErasing;
  // On these platforms, forced-download and erasing bytes are neither logged nor reported, and
  // they get the ordinary next wait instead of a longer one.
  if (notice && traits_.ignoresModemNotices) {
    session_.setReadTimeout(nextTimeoutMs);
    return ModemProgress::kGoesOn;
  }
  if (row.kind == modem::ProgressKind::kUnknown) {
    ZOR_LOG(kUnitVCommDownload, kLogWarn, "unknown response. recv %d", byte);
  } else {
    ZOR_LOG(kUnitVCommDownload, row.level, "%s", row.logText);
  }
  switch (row.kind) {
    case modem::ProgressKind::kTransferFailed:
      return ModemProgress::kFailed;
    case modem::ProgressKind::kPercent: {
      // The platform's NV restore may take the last part of the scale.
      const unsigned percent = (byte - modem::kProgressPercentBase) * traits_.modemShareNumerator /
                               traits_.modemShareDenominator;
      signals_.emit(kEventProgress, static_cast<uint16_t>(kModemSide | percent));
      if (byte == modem::kProgressComplete) {
        // The normal frame wait is restored for whatever the job reads next.
        session_.setReadTimeout(timeouts.frameAnswerMs);
        return ModemProgress::kComplete;
      }
      break;
    }
    case modem::ProgressKind::kForcedDownload:
      signals_.emit(kEventWriting);
      nextTimeoutMs = timeouts.forcedDownloadMs;
      break;
    case modem::ProgressKind::kErasing:
      signals_.emit(kEventErasing);
      nextTimeoutMs = timeouts.modemEraseMs;
      break;
    case modem::ProgressKind::kUnknown:
      break;
  }
  // The wait is modemNextMs by default, and longer after a forced-download or erasing byte.
  session_.setReadTimeout(nextTimeoutMs);
  return ModemProgress::kGoesOn;
}

}  // namespace zor
