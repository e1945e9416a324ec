// The modem worker's download: the entries of types 3-12 in blocks, the
// version record, the end of image and the wait for the modem side; on
// NXP5209 also the NV restore and the final reset.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "comm/VCommDownload.h"
#include "comm/modem_answers.h"
#include "image/entry_types.h"
#include "log/run_log.h"

namespace zor {
namespace {

// Passed as the attempt count to every SendFrameWaitAnswer call in this file, the end-of-block,
// version and end-of-image frames included.
constexpr uint32_t kAttempts = 3;
// Types 5 and 6 are written in blocks of 128 flash pages of 2048 + 8 bytes.
constexpr unsigned kPagedBlockFrames = 257;
// Entries of other types close a block after this many data frames; sendEntry also closes each
// entry's last block, however few frames it has.
constexpr unsigned kBlockFrames = 256;
// ORed into kEventProgress values while the modem side downloads, leaving the low byte for the
// percentage: kModemSide | 100 is 0xFF64, and kModemSide alone reports 0 % on that side.
constexpr uint16_t kModemSide = 0xFF00;

// Decides only the block length in sendEntry: kPagedBlockFrames for these two types, kBlockFrames
// for all others.
bool isPagedType(uint8_t type) {
  return type == kEntryFlash || type == kEntryCustomer;
}

// Whether the download type takes the entry: AP is types 3-6, Modem 7-12.
bool downloadTypeTakes(int downloadType, uint8_t type) {
  // Types that are not download entries are skipped whatever the download type.
  if (!isDownloadEntry(type)) return false;
  if (downloadType == kTypeAp) return isApEntry(type);
  if (downloadType == kTypeModem) return isModemEntry(type);
  // Any download type other than AP or Modem takes every download entry.
  return true;
}

}  // namespace

// Sends the taken entries in header order, then the version record, then the end-of-image frame
// carrying the count of entries sent, then waits once for each modem side that received an entry.
// The first failing step returns kFailed and nothing after it runs; the port is closed only on the
// successful path.
CVCommDownload::Step CVCommDownload::DoModemDownload() {
  const DownloadOptions& options = job_->options;
  // A copy, so the reordering below leaves the image's own entry list as it was.
  std::vector<ImageEntry> entries = job_->image->header.entries;
  // On the isNxp5209 platform, unless the download is AP only, the loader entry is sent before all
  // others.
  if (isNxp5209() && options.downloadType != kTypeAp) {
    // The modem loader goes first; the entries before it move one place back.
    auto loader = std::find_if(entries.begin(), entries.end(),
                               [](const ImageEntry& e) { return e.type == kEntryCpLoad; });
    // With entries A, B, loader, C the rotate gives loader, A, B, C; without a loader entry the
    // order stays.
    if (loader != entries.end()) std::rotate(entries.begin(), loader, loader + 1);
  }

  // Shared by all entries, so the progress percentage measures the whole modem part, not the
  // current entry.
  uint64_t byteTotal = 0;
  // Counts only entries the download type takes; it reaches the end-of-image frame as a single
  // byte.
  unsigned sent = 0;
  // Each flag asks for one WaitForModem pass after the end of image: the first for types
  // kEntryCpLoad..kEntryModemNv, the second for kEntryCpLoad1..kEntryModemNv1.
  bool modemSent = false;
  bool secondModemSent = false;
  for (const ImageEntry& entry : entries) {
    if (!downloadTypeTakes(options.downloadType, entry.type)) continue;
    ++sent;
    modemSent |= entry.type >= kEntryCpLoad && entry.type <= kEntryModemNv;
    secondModemSent |= entry.type >= kEntryCpLoad1 && entry.type <= kEntryModemNv1;
    if (!sendEntry(entry, byteTotal)) return Step::kFailed;
  }

  // The version record must precede the end of image; writeVersionRecord returns true when there
  // is nothing to write.
  if (!writeVersionRecord()) return Step::kFailed;
  const size_t length = modem::buildEndOfImage(frame_.data(), static_cast<uint8_t>(sent));
  if (!SendFrameWaitAnswer(frame_.data(), static_cast<uint32_t>(length), kAttempts)) {
    return Step::kFailed;
  }
  // The passes run in order, first side then second, each waiting for its own complete byte; with
  // neither flag set there is no wait at all.
  if (modemSent && !WaitForModem()) return Step::kFailed;
  if (secondModemSent && !WaitForModem()) return Step::kFailed;

  // Closed before the platform finish and the final events.
  comm_.Close();
  if (isNxp5209() && !finishNxp5209()) return Step::kFailed;
  // Reports 100 % on the modem side (0xFF64) just before the image-complete event.
  emit(kEventProgress, kModemSide | 100);
  emit(kEventImageComplete);
  return Step::kOk;
}

// Announces the entry with a header frame, then streams its bytes from the image file in data
// frames, ending a block after blockFrames frames and at the entry's end. byteTotal carries over
// from earlier entries and feeds the progress percentage.
bool CVCommDownload::sendEntry(const ImageEntry& entry, uint64_t& byteTotal) {
  const size_t headerLength =
      modem::buildEntryHeader(frame_.data(), entry.type, entry.size, entry.loadAddress);
  if (!SendFrameWaitAnswer(frame_.data(), static_cast<uint32_t>(headerLength), kAttempts)) {
    return false;
  }
  emit(kEventPartStarts, entry.type);
  // The seek follows the header, so a missing file or a bad offset fails the entry only after the
  // phone has acknowledged its header.
  if (imageFile_ == nullptr ||
      fseeko(imageFile_, static_cast<off_t>(entry.offset), SEEK_SET) != 0) {
    ZOR_LOG(kUnitVCommDownload, kLogError, "Seek in the image failed at offset %u: %s",
            entry.offset, std::strerror(errno));
    return false;
  }

  // A modem total of zero reports 100 % instead of dividing by zero.
  const uint64_t modemTotal = job_->image->modemBytes;
  const unsigned blockFrames = isPagedType(entry.type) ? kPagedBlockFrames : kBlockFrames;
  uint8_t* payload = frame_.data() + modem::kPayloadOffset;
  uint32_t remaining = entry.size;
  // Sequence numbers count from 0 within a block and restart after each end of block; being a
  // uint8_t, the 257th frame of a paged block carries 0 again.
  uint8_t sequence = 0;
  unsigned framesInBlock = 0;
  while (remaining > 0) {
    // Frames carry modem::kMaxPayload bytes; only an entry's last frame can be shorter.
    const size_t n = std::min<size_t>(remaining, modem::kMaxPayload);
    // The payload is read straight into the frame; ferror tells a read failure from an early end
    // of file for the log.
    if (std::fread(payload, 1, n, imageFile_) != n) {
      ZOR_LOG(kUnitVCommDownload, kLogError, "ReadFile of the image failed at offset %u: %s",
              static_cast<unsigned>(entry.offset + entry.size - remaining),
              std::ferror(imageFile_) ? std::strerror(errno) : "end of file");
      return false;
    }
    const size_t frameLength = modem::finishDataFrame(frame_.data(), sequence, n);
    if (!SendFrameWaitAnswer(frame_.data(), static_cast<uint32_t>(frameLength), kAttempts)) {
      return false;
    }
    byteTotal += n;
    bytesSent_.fetch_add(n);
    // E.g. 300000 of 1200000 modem bytes gives 25; the min below holds the report at 100 should
    // byteTotal outrun modemBytes.
    const uint64_t percent = modemTotal == 0 ? 100 : byteTotal * 100 / modemTotal;
    emit(kEventProgress, static_cast<uint16_t>(std::min<uint64_t>(percent, 100)));
    ++sequence;
    ++framesInBlock;
    remaining -= static_cast<uint32_t>(n);
    // E.g. with 256-frame blocks, an entry of 300 frames ends one block after frame 256 and
    // another after frame 300, that one with entryComplete true.
    if (framesInBlock == blockFrames || remaining == 0) {
      if (!endBlock(remaining == 0)) return false;
      sequence = 0;
      framesInBlock = 0;
    }
  }
  return true;
}

// Sends the end-of-block command under a longer read timeout and shows the matching text, then
// puts back the frame-answer timeout whether or not the phone answered, so later data frames do
// not wait with the block timeout.
bool CVCommDownload::endBlock(bool entryComplete) {
  // The phone answers end of block once it has written (and, at the end of
  // an entry with ScanFlash, also scanned) the block.
  if (job_->options.scanFlash && entryComplete) {
    // Only an entry's last block is scanned, and only with scanFlash; it gets its own, separate
    // timeout.
    setWritingText(kScanningFlashText);
    setReadTimeout(timeouts_.scanEndOfBlockMs);
  } else {
    setWritingText(kWritingFlashText);
    setReadTimeout(timeouts_.endOfBlockMs);
  }
  emit(kEventWriting);
  const size_t length = modem::buildShortCommand(frame_.data(), modem::kCmdEndOfBlock);
  const int done = SendFrameWaitAnswer(frame_.data(), static_cast<uint32_t>(length), kAttempts);
  setReadTimeout(timeouts_.frameAnswerMs);
  return done != 0;
}

// Fills a zero-initialised kVersionRecordSize record and writes it in one frame. It returns true
// without writing when neither USB mode nor writeVer applies, and in USB mode when the phone does
// not acknowledge the version read; a short read or a failed write sets a failure text.
bool CVCommDownload::writeVersionRecord() {
  const DownloadOptions& options = job_->options;
  const std::vector<uint8_t>& header = job_->image->header.bytes;
  std::array<uint8_t, modem::kVersionRecordSize> record{};
  // Copies header bytes from..to-1 to record[at...], stopping at the header's end and doing
  // nothing when the header has no byte at from; e.g. a 20-byte header with (13, 34, 10) copies
  // bytes 13-19 to record bytes 10-16.
  auto copyHeader = [&](size_t from, size_t to, size_t at) {
    if (header.size() > from) {
      std::copy(header.begin() + static_cast<long>(from),
                header.begin() + static_cast<long>(std::min(to, header.size())),
                record.begin() + static_cast<long>(at));
    }
  };

  if (options.downloadMode == kModeUsb) {
    // The phone keeps its own hardware version and takes the image's date.
    std::array<uint8_t, modem::kWriteVersionFrameSize> phone{};
    switch (readVersion(phone)) {
      case VersionRead::kNotAcknowledged:
        // A phone that does not acknowledge the read gets no version record, and the download goes
        // on.
        return true;
      case VersionRead::kShort:
        return fail("Failed to read version number!");
      case VersionRead::kRead:
        break;
    }
    // Bytes 4-13 of the phone's answer fill record bytes 0-9; header bytes 13-33 then fill record
    // bytes 10-30.
    std::copy(phone.begin() + 4, phone.begin() + 14, record.begin());
    copyHeader(13, 34, 10);
  } else if (options.writeVer) {
    // Hardware version, zero byte, merge date, zeros.
    copyHeader(3, 34, 0);
  } else {
    // Neither USB mode nor writeVer: no version frame is sent.
    return true;
  }
  const size_t length = modem::buildWriteVersion(frame_.data(), record);
  if (!SendFrameWaitAnswer(frame_.data(), static_cast<uint32_t>(length), kAttempts)) {
    return fail("Failed to write version number!");
  }
  return true;
}

// Reads the modem side's progress one byte at a time and judges each by lookupProgress, until the
// complete byte, a transfer-failure byte, a read error, a timeout or a stop. The first byte is
// awaited for modemFirstMs; each later wait is set by the kind of the byte before it.
bool CVCommDownload::WaitForModem() {
  const bool nxp = isNxp5209();
  // Shows 0 % on the modem side before any byte arrives.
  emit(kEventProgress, kModemSide);
  emit(kEventWriting);
  setReadTimeout(timeouts_.modemFirstMs);
  while (running()) {
    uint8_t byte = 0;
    const int64_t n = recv(&byte, 1);
    if (n < 0) {
      ZOR_LOG(kUnitVCommDownload, kLogError, "CommRecv failed. llRecvLen = %lld",
              static_cast<long long>(n));
      return fail("In CP downloading, CommRecv failed!Please look over log!");
    }
    // A zero-length read is a timeout while the job runs; once it is stopped, the method returns
    // false without a failure text.
    if (n == 0) {
      if (!running()) return false;
      comm_.ReportOtherUsers();
      ZOR_LOG(kUnitVCommDownload, kLogWarn, "CommRecv time out. llRecvLen = %lld",
              static_cast<long long>(n));
      return fail("In CP downloading, CommRecv time out!Please look over log!");
    }
    const modem::ProgressRow& row = modem::lookupProgress(byte);
    uint32_t nextTimeoutMs = timeouts_.modemNextMs;
    switch (row.kind) {
      case modem::ProgressKind::kTransferFailed:
        ZOR_LOG(kUnitVCommDownload, row.level, "%s", row.logText);
        return fail("In CP downloading, Medom data transfer failed!Please look over log!");
      case modem::ProgressKind::kPercent: {
        ZOR_LOG(kUnitVCommDownload, row.level, "%s", row.logText);
        // E.g. byte 0x52 is 0x52 - 0x20 = 50 %; on the isNxp5209 platform that shows as 40 %, so
        // the complete byte 0x84 shows 80 % and the NV restore covers the rest.
        unsigned percent = byte - modem::kProgressPercentBase;
        // On NXP5209 the NV restore takes the last fifth.
        if (nxp) percent = percent * 4 / 5;
        emit(kEventProgress, static_cast<uint16_t>(kModemSide | percent));
        // Only the 100 % byte ends the wait; the frame-answer timeout is put back for the frames
        // that follow.
        if (byte == modem::kProgressComplete) {
          setReadTimeout(timeouts_.frameAnswerMs);
          return true;
        }
        break;
      }
      case modem::ProgressKind::kForcedDownload:
        // On the isNxp5209 platform forced-download and erasing bytes are neither logged nor
        // shown, and the default next timeout applies.
        if (nxp) break;
        ZOR_LOG(kUnitVCommDownload, row.level, "%s", row.logText);
        emit(kEventWriting);
        nextTimeoutMs = timeouts_.forcedDownloadMs;
        break;
      case modem::ProgressKind::kErasing:
        if (nxp) break;
        ZOR_LOG(kUnitVCommDownload, row.level, "%s", row.logText);
        emit(kEventErasing);
        nextTimeoutMs = timeouts_.modemEraseMs;
        break;
      // Unknown bytes are logged with their value and the wait goes on.
      case modem::ProgressKind::kUnknown:
        ZOR_LOG(kUnitVCommDownload, kLogWarn, "unknown response. recv %d", byte);
        break;
    }
    // Each byte sets the wait for the next one, so only a single gap longer than the timeout fails
    // the download.
    setReadTimeout(nextTimeoutMs);
  }
  // Reached only once the job is stopped.
  return false;
}

// Restores the NV sections only when nvKeeper_ holds any; restore yields a failure text or
// nothing, and a text fails the step before the reset. The boot ROM reset command is sent whenever
// no restore failed.
bool CVCommDownload::finishNxp5209() {
  if (nvKeeper_->hasSections()) {
    if (auto text = nvKeeper_->restore(nvLink())) return fail(*text);
  }
  if (!sendBootRomCommand(modem::kBootRomReset)) {
    return fail("In RestoreModemNV, Reset System Cmd failed!");
  }
  return true;
}

}  // namespace zor
