#include "comm/boot_job.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "image/entry_types.h"
#include "log/run_log.h"
#include "worker/worker_event.h"

namespace zor {

BootJob::BootJob(BootSession& session, JobSignals& signals, JobFile& image)
    : session_(session), signals_(signals), image_(image) {}

bool BootJob::fail() {
  // A stopped job is not a failed one.
  if (signals_.running()) signals_.emit(kEventFailed);
  return false;
}

bool BootJob::run(const CheckedImage& image, uint8_t portByte) {
  byteTotal_ = 0;
  for (const ImageEntry& entry : image.header.entries) {
    if (!isBootEntry(entry.type)) continue;
    if (!sendEntry(entry, image.bootBytes, portByte)) return false;
  }
  signals_.emit(kEventBootDone);
  return true;
}

bool BootJob::readPayload(uint64_t offset, size_t available, size_t count) {
  const auto payload = session_.payload();
  const size_t fromFile = std::min(available, count);
  if (!image_.readAt(offset, payload.first(fromFile))) {
    ZOR_LOG(kUnitCommDownload, kLogError, "ReadFile of the image failed at offset %llu: %s",
            static_cast<unsigned long long>(offset),
            std::generic_category().message(errno).c_str());
    return false;
  }
  // The slot of the port byte lies past the entry's own data.
  std::fill(payload.begin() + static_cast<long>(fromFile),
            payload.begin() + static_cast<long>(count), 0);
  return true;
}

bool BootJob::sendEntry(const ImageEntry& entry, uint64_t bootTotal, uint8_t portByte) {
  const uint8_t type = entry.type;
  // The USB loader carries one more byte: the port byte.
  const uint64_t announced = type == kEntryUsbLoad ? uint64_t{entry.size} + 1 : entry.size;
  // Keep offering the first frame until a phone in its boot ROM answers.
  const bool first = type == kEntryRamInit;
  if (!session_.sendHeader(type, static_cast<uint32_t>(announced), entry.loadAddress, first)) {
    return fail();
  }
  if (first) signals_.emit(kEventPhoneAnswered);
  signals_.emit(kEventPartStarts, type);

  uint64_t remaining = announced;
  uint64_t sentOfEntry = 0;
  uint8_t sequence = 1;
  while (remaining > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(remaining, boot::kMaxPayload));
    const size_t available = static_cast<size_t>(
        std::min<uint64_t>(entry.size - std::min<uint64_t>(sentOfEntry, entry.size), n));
    if (!readPayload(uint64_t{entry.offset} + sentOfEntry, available, n)) return fail();
    if (type == kEntryUsbLoad && n == remaining) session_.payload()[n - 1] = portByte;
    if (!session_.sendData(sequence, n)) return fail();
    byteTotal_ += n;
    signals_.addBytesSent(n);
    // The port byte is sent but is no part of the boot total: clamp so a
    // small boot part never shows more than 100 %.
    const uint64_t percent = bootTotal == 0 ? 100 : byteTotal_ * 100 / bootTotal;
    signals_.emit(kEventProgress, static_cast<uint16_t>(std::min<uint64_t>(percent, 100)));
    ++sequence;
    sentOfEntry += n;
    remaining -= n;
  }
  return session_.sendEnd(sequence) || fail();
}

}  // namespace zor
