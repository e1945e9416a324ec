#pragma once
// CCommDownload: the serial boot worker's download routine. Over one serial
// channel it sends the boot part of a merged image (the RAM initialisation
// code and the USB loader) frame by frame, each frame answered by one byte,
// and appends the port byte to the USB loader so the phone can name its boot
// port again once it re-appears on USB.
//
// DoDownload runs on whatever thread owns the worker; progress and phase
// changes leave it as worker events. Stop() may be called from any thread:
// the routine notices it between frames and ends without reporting a failure.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "comm/Comm.h"
#include "image/image_check.h"
#include "operator/operator_interface.h"
#include "worker/job_context.h"
#include "worker/worker_event.h"
#include "worker/worker_thread.h"

namespace zor {

class CCommDownload {
 public:
  static constexpr uint32_t kUnlimitedAttempts = 0xFFFFFFFF;
  static constexpr uint32_t kFrameAttempts = 3;
  static constexpr uint32_t kFirstFrameTimeoutMs = 1000;
  static constexpr size_t kFrameBufferSize = 1200;
  static constexpr size_t kAnswerBufferSize = 80;

  explicit CCommDownload(WorkerEventSink* sink = nullptr, OperatorInterface* op = nullptr);
  CCommDownload(const CCommDownload&) = delete;
  CCommDownload& operator=(const CCommDownload&) = delete;
  ~CCommDownload();

  // Starts a job on `portName` (board's thread): opens the channel (an absent
  // port gives event 1; another error asks "Can't open %s!\t" with Retry and
  // Cancel, Cancel gives event 1), opens the image file (a file error is
  // logged and shown, no event), then wakes the thread and reports event 2.
  // 1 when the job started.
  int OpenPort(const std::string& portName, std::shared_ptr<const JobContext> job);
  // Clears running; the job ends after the frame or read in progress,
  // without reporting a failure.
  void Stop();
  // Idle exactly when no job holds the image file open.
  bool IsIdle() const { return !fileOpen_.load(); }
  // Image bytes the phone acknowledged in the last job (from OpenPort on).
  uint64_t BytesSent() const { return bytesSent_.load(); }

  void setEventSink(WorkerEventSink* sink) { sink_ = sink; }
  void setOperator(OperatorInterface* op) { operator_ = op; }
  void setImage(std::shared_ptr<const CheckedImage> image) { image_ = std::move(image); }

  // The channel and the image file of the current job.
  CComm& channel() { return comm_; }
  bool OpenImageFile(const std::string& path);
  void CloseImageFile();
  bool imageFileOpen() const { return imageFile_ != nullptr; }

  // 0xD0 plus the number after "COM" in `portName`, modulo 256.
  void SetPortByte(const std::string& portName);
  uint8_t portByte() const { return portByte_; }

  void SetRunning(bool running) { running_.store(running); }
  bool IsRunning() const { return running_.load(); }

  // 1 when the phone acknowledged the frame within `attempts` tries
  // (kUnlimitedAttempts: until acknowledged or stopped), 0 otherwise.
  int SendFrameWaitAck(const uint8_t* frame, uint32_t length, uint32_t attempts);
  // 1 when every boot entry was acknowledged up to its end frame.
  int DoDownload();

 private:
  void runJob();
  void emit(uint16_t code, uint16_t value = 0);
  int failureExit();
  bool readPayload(uint64_t offset, size_t available, size_t count);
  int sendEntry(uint8_t type, uint32_t size, uint32_t loadAddress, uint32_t dataOffset,
                uint64_t& byteTotal);

  WorkerEventSink* sink_;
  OperatorInterface* operator_;
  std::shared_ptr<const JobContext> job_;
  std::shared_ptr<const CheckedImage> image_;
  CComm comm_;
  std::FILE* imageFile_ = nullptr;
  std::atomic<bool> fileOpen_{false};
  std::atomic<bool> running_{false};
  std::atomic<uint64_t> bytesSent_{0};
  uint8_t portByte_ = 0xD0;
  std::array<uint8_t, kFrameBufferSize> frame_{};
  std::array<uint8_t, kAnswerBufferSize> answer_{};
  // Last: the thread ends before anything it uses goes away.
  WorkerThread thread_;
};

}  // namespace zor
