#pragma once
// The boot job: the entries of the boot part of a merged image (the RAM
// initialisation code, then the USB loader) over a boot session, frame by
// frame, with the port byte appended to the USB loader so the phone can
// name its boot port again once it re-appears on USB.
#include <cstdint>

#include "comm/boot_session.h"
#include "image/image_check.h"
#include "worker/job_file.h"
#include "worker/job_signals.h"

namespace zor {

class BootJob {
 public:
  BootJob(BootSession& session, JobSignals& signals, JobFile& image);

  // True when every boot entry was acknowledged up to its end frame (event
  // 4). Reports 3 when the phone answers, 12 at each entry and 8 with the
  // percentage; a failure reports 11 unless the job was stopped.
  bool run(const CheckedImage& image, uint8_t portByte);

 private:
  bool sendEntry(const ImageEntry& entry, uint64_t bootTotal, uint8_t portByte);
  bool readPayload(uint64_t offset, size_t available, size_t count);
  bool fail();

  BootSession& session_;
  JobSignals& signals_;
  JobFile& image_;
  uint64_t byteTotal_ = 0;
};

}  // namespace zor
