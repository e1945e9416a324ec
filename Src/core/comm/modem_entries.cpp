// The modem job's download: the entries of types 3-12 in blocks, the version
// record and the end of image, then the wait for the modem side and the
// platform's finish.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "comm/modem_job.h"
#include "image/entry_types.h"
#include "log/run_log.h"
#include "worker/worker_event.h"

namespace zor {
namespace {

// Types 5 and 6 are written in blocks of 128 flash pages of 2048 + 8 bytes.
constexpr unsigned kPagedBlockFrames = 257;
// Entries of other types close a block after this many data frames; the last block of every entry
// is also closed, however short.
constexpr unsigned kBlockFrames = 256;

// Chooses kPagedBlockFrames for these two types and kBlockFrames for every other.
bool isPagedType(uint8_t type) {
  return type == kEntryFlash || type == kEntryCustomer;
}

// Whether the download type takes the entry: AP is types 3-6, Modem 7-12.
bool downloadTypeTakes(int downloadType, uint8_t type) {
  // Types that are not download entries are never sent.
  if (!isDownloadEntry(type)) return false;
  if (downloadType == kTypeAp) return isApEntry(type);
  if (downloadType == kTypeModem) return isModemEntry(type);
  // Download types other than AP and Modem take every download entry.
  return true;
}

}  // namespace

// Sends the taken entries, then the version record, then the end-of-image frame with the count of
// entries sent, then waits once per modem side that got an entry. Platform traits decide whether
// the loader goes first and whether a boot-ROM finish follows; any failure returns kFailed and
// skips the rest, the port close included.
ModemJob::Step ModemJob::download() {
  const DownloadOptions& options = job_.options;
  // Copied, so reordering leaves the image's entry list untouched.
  std::vector<ImageEntry> entries = job_.image->header.entries;
  if (traits_.modemLoaderFirst && options.downloadType != kTypeAp) {
    // The modem loader goes first; the entries before it move one place back.
    auto loader = std::find_if(entries.begin(), entries.end(),
                               [](const ImageEntry& e) { return e.type == kEntryCpLoad; });
    // Entries A, B, loader, C become loader, A, B, C; without a loader entry nothing moves.
    if (loader != entries.end()) std::rotate(entries.begin(), loader, loader + 1);
  }

  uint64_t byteTotal = 0;
  unsigned sent = 0;
  bool modemSent = false;
  bool secondModemSent = false;
  for (const ImageEntry& entry : entries) {
    if (!downloadTypeTakes(options.downloadType, entry.type)) continue;
    ++sent;
    // These flags each ask for one waitForModem pass: the first for types
    // kEntryCpLoad..kEntryModemNv, the second for kEntryCpLoad1..kEntryModemNv1.
    modemSent |= entry.type >= kEntryCpLoad && entry.type <= kEntryModemNv;
    secondModemSent |= entry.type >= kEntryCpLoad1 && entry.type <= kEntryModemNv1;
    if (!sendEntry(entry, byteTotal)) return Step::kFailed;
  }

  if (!writeVersionRecord()) return Step::kFailed;
  // The entry count goes into the frame as one byte.
  if (!session_.send(modem::buildEndOfImage(session_.frame(), static_cast<uint8_t>(sent)))) {
    return Step::kFailed;
  }
  if (modemSent && !waitForModem()) return Step::kFailed;
  if (secondModemSent && !waitForModem()) return Step::kFailed;

  // The port is closed before the boot-ROM finish and the final events.
  channel_.closePort();
  if (traits_.bootRomStage && !finishBootRom()) return Step::kFailed;
  signals_.emit(kEventProgress, kModemSide | 100);
  signals_.emit(kEventImageComplete);
  return Step::kOk;
}

// Announces the entry, seeks the image file to its offset and streams it in data frames built in
// the session's own frame buffer. A block ends after blockFrames frames or at the entry's end;
// byteTotal carries over between entries for the progress percentage.
bool ModemJob::sendEntry(const ImageEntry& entry, uint64_t& byteTotal) {
  uint8_t* frame = session_.frame();
  if (!session_.send(modem::buildEntryHeader(frame, entry.type, entry.size, entry.loadAddress))) {
    return false;
  }
  signals_.emit(kEventPartStarts, entry.type);
  if (!parts_.image.seek(entry.offset)) {
    ZOR_LOG(kUnitVCommDownload, kLogError, "Seek in the image failed at offset %u: %s",
            entry.offset, std::generic_category().message(errno).c_str());
    return false;
  }

  const uint64_t modemTotal = job_.image->modemBytes;
  const unsigned blockFrames = isPagedType(entry.type) ? kPagedBlockFrames : kBlockFrames;
  uint32_t remaining = entry.size;
  uint8_t sequence = 0;
  unsigned framesInBlock = 0;
  while (remaining > 0) {
    const size_t n = std::min<size_t>(remaining, modem::kMaxPayload);
    // The bytes land directly at the payload offset, where finishDataFrame expects them, so no
    // copy is needed.
    if (!parts_.image.read(std::span<uint8_t>(frame + modem::kPayloadOffset, n))) {
      ZOR_LOG(kUnitVCommDownload, kLogError, "ReadFile of the image failed at offset %u: %s",
              static_cast<unsigned>(entry.offset + entry.size - remaining),
              parts_.image.readError() ? std::generic_category().message(errno).c_str()
                                       : "end of file");
      return false;
    }
    if (!session_.send(modem::finishDataFrame(frame, sequence, n))) return false;
    byteTotal += n;
    signals_.addBytesSent(n);
    // E.g. 600000 of 1200000 modem bytes reports 50; a zero total reports 100, and the min caps
    // the value at 100.
    const uint64_t percent = modemTotal == 0 ? 100 : byteTotal * 100 / modemTotal;
    signals_.emit(kEventProgress, static_cast<uint16_t>(std::min<uint64_t>(percent, 100)));
    ++sequence;
    ++framesInBlock;
    remaining -= static_cast<uint32_t>(n);
    // E.g. a 300-frame entry with 256-frame blocks ends a block at frame 256 and again at frame
    // 300; only the second passes entryComplete true.
    if (framesInBlock == blockFrames || remaining == 0) {
      if (!endBlock(remaining == 0)) return false;
      sequence = 0;
      framesInBlock = 0;
    }
  }
  return true;
}

// Shows the writing or scanning text, raises the read timeout for the phone's answer to end of
// block, then puts back the frame-answer timeout whatever the result.
bool ModemJob::endBlock(bool entryComplete) {
  // The phone answers end of block once it has written (and, at the end of
  // an entry with ScanFlash, also scanned) the block.
  const bool scanning = job_.options.scanFlash && entryComplete;
  // Scanning applies only to an entry's last block and only with scanFlash.
  parts_.texts.setWriting(scanning ? kScanningFlashText : kWritingFlashText);
  session_.setReadTimeout(scanning ? parts_.timeouts.scanEndOfBlockMs
                                   : parts_.timeouts.endOfBlockMs);
  signals_.emit(kEventWriting);
  const bool done = session_.sendShortCommand(modem::kCmdEndOfBlock);
  session_.setReadTimeout(parts_.timeouts.frameAnswerMs);
  return done;
}

// Fills a zero-initialised record and writes it in one frame. Outside USB mode without writeVer,
// and in USB mode when the phone does not acknowledge the read, it returns true without writing; a
// short read or a failed write returns a failure.
bool ModemJob::writeVersionRecord() {
  const DownloadOptions& options = job_.options;
  const std::vector<uint8_t>& header = job_.image->header.bytes;
  std::array<uint8_t, modem::kVersionRecordSize> record{};
  // Copies header bytes from..to-1 to record[at...], stopping at the header's end and skipped when
  // the header is no longer than from; e.g. a 10-byte header with (3, 34, 0) copies bytes 3-9 to
  // record bytes 0-6.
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
    switch (session_.readVersion(phone)) {
      case ModemSession::VersionRead::kNotAcknowledged:
        return true;
      case ModemSession::VersionRead::kShort:
        return fail("Failed to read version number!");
      case ModemSession::VersionRead::kRead:
        break;
    }
    // Ten bytes of the phone's answer, 4-13, become record bytes 0-9, ahead of header bytes 13-33
    // at record bytes 10-30.
    std::copy(phone.begin() + 4, phone.begin() + 14, record.begin());
    copyHeader(13, 34, 10);
  } else if (options.writeVer) {
    // Hardware version, zero byte, merge date, zeros.
    copyHeader(3, 34, 0);
  } else {
    return true;
  }
  if (!session_.send(modem::buildWriteVersion(session_.frame(), record))) {
    return fail("Failed to write version number!");
  }
  return true;
}

}  // namespace zor
