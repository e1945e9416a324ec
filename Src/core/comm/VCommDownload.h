#pragma once
// CVCommDownload: the modem download worker. Everything that happens on a
// phone's USB virtual serial port: the preparation commands, the entries of
// types 3-12 in blocks, the version record, the end of image and the wait for
// the modem side; on NXP5209 also the boot-ROM stage before and after; with
// RunMode 1 the flash read-back instead of the download.
//
// Threads: Start, Probe, Stop, IsIdle and the text getters run on the board's
// thread; the job runs on the worker's own thread, which is created parked
// with the worker and ended when it is destroyed. Events go to the sink from
// the worker's thread (or from Probe/Start on the board's thread).
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "comm/Comm.h"
#include "comm/modem_frames.h"
#include "comm/nv_keeper.h"
#include "operator/operator_interface.h"
#include "worker/job_context.h"
#include "worker/worker_event.h"
#include "worker/worker_thread.h"

namespace zor {

inline constexpr const char* kDefaultFailureText = "Error!!!";
inline constexpr const char* kWritingFlashText = "Writing the flash";
inline constexpr const char* kScanningFlashText = "Scanning the flash";

// The waits of a modem job, in milliseconds. The defaults are the station's;
// tests and simulations may shorten them (setTimeouts) before a job starts.
struct ModemTimeouts {
  uint32_t frameAnswerMs = 2000;       // answer to a frame, and data that follows it
  uint32_t endOfBlockMs = 20000;       // answer to end of block while the phone writes
  uint32_t scanEndOfBlockMs = 130000;  // ... and while it also scans its flash
  uint32_t modemFirstMs = 120000;      // first progress byte of the modem side
  uint32_t modemNextMs = 6000;         // every further progress byte
  uint32_t forcedDownloadMs = 20000;   // byte after "forced download"
  uint32_t modemEraseMs = 30000;       // byte after "erasing its flash"
  uint32_t bootRomSettleMs = 500;      // pause before asking the boot ROM its mode
  uint32_t readbackFirstMs = 60000;    // first block of a read-back
  uint32_t readbackNextMs = 5000;      // every further block
};

class CVCommDownload {
 public:
  CVCommDownload(WorkerEventSink* sink, OperatorInterface* op);
  ~CVCommDownload();
  CVCommDownload(const CVCommDownload&) = delete;
  CVCommDownload& operator=(const CVCommDownload&) = delete;

  // Remembers the port, opens the job's image file and wakes the thread for
  // one job (download, or read-back with RunMode 1). On a file error: fatal
  // log entry, the operator's file-error message, event 0, and 0. A worker
  // that is not idle refuses (0, no event).
  int Start(const std::string& portName, std::shared_ptr<const JobContext> job);
  // Whether the phone on `portName` already runs its USB loader: opens the
  // port (failure: 0) and, in mode "USB+USB", asks GetCom (failure: the
  // failure text "GetCom cmd failed!Please look over log!" and 0). Blocks
  // the caller for up to three frame answer waits. A port byte answered
  // here goes out as event 5 on the caller's thread, before Probe returns;
  // the port name is remembered for that hand-over. Busy worker: 0.
  int Probe(const std::string& portName, const JobContext& job);
  // Ends a running job without a failure report. The job notices it within
  // a fraction of a second, even in the long waits for the modem side.
  void Stop();
  // Idle exactly when no job holds the image file open.
  bool IsIdle() const;
  // False when the worker's thread could not be created: it never runs.
  bool Alive() const { return thread_.alive(); }
  // Image bytes the phone acknowledged in the last job (from Start on).
  uint64_t BytesSent() const { return bytesSent_.load(); }

  // Texts the board shows for the row this worker belongs to.
  std::string FailureText() const;
  std::string WritingText() const;
  // Back to "Error!!!": done whenever the row starts waiting for a new phone.
  void ResetFailureText();
  std::string PortName() const;

  // Before any job: the keeper of the NXP5209 NV data (default: none, so
  // nothing is restored) and the waits of a job.
  void setNvKeeper(std::unique_ptr<NvKeeper> keeper);
  void setTimeouts(const ModemTimeouts& timeouts) { timeouts_ = timeouts; }
  const ModemTimeouts& timeouts() const { return timeouts_; }

  // Sends a frame and acts on the answer byte, up to `attempts` times while
  // running: 1 when the frame is done (ACK, download mode, or a port byte,
  // which also goes out as event 5), 0 otherwise.
  int SendFrameWaitAnswer(const uint8_t* frame, uint32_t length, uint32_t attempts = 3);

 private:
  void runJob();
  void emit(uint16_t code, uint16_t value = 0);
  void setFailureText(std::string text);
  void setWritingText(std::string text);
  bool running() const { return running_.load(); }
  // Sets the failure text; always false, so a failing step can return it.
  bool fail(std::string text);
  void closeImageFile();

  // How a stage of the job ended. kFailed still owes the board event 11
  // (sent once, by runJob, and only while running); kEnded has reported.
  enum class Step { kOk, kFailed, kEnded };

  // Reads into `buffer` within the current read time-out, in slices so a
  // Stop is noticed: bytes read (0 on time-out or stop) or -1.
  int64_t recv(uint8_t* buffer, size_t count);
  // Keeps reading until `count` bytes are there or a read brings none.
  int64_t recvExactly(uint8_t* buffer, size_t count);
  void setReadTimeout(uint32_t ms) { readTimeoutMs_ = ms; }
  bool sendShortCommand(uint8_t code, const char* failureText);

  // Preparation and the NXP5209 boot ROM.
  Step Prepare();
  bool BootRomStage();
  bool sendBootRomCommand(uint8_t code);
  int queryBootRomMode();
  bool writeFactoryTestRecord();
  bool WriteNv(uint32_t address, std::span<const uint8_t> data);
  bool ReadNvCheck(uint32_t address, std::span<const uint8_t> expected);
  enum class VersionRead { kRead, kNotAcknowledged, kShort };
  VersionRead readVersion(std::array<uint8_t, modem::kWriteVersionFrameSize>& answer);
  bool verifyVersion();

  // The download and the read-back.
  Step DoModemDownload();
  bool sendEntry(const ImageEntry& entry, uint64_t& byteTotal);
  bool endBlock(bool entryComplete);
  bool writeVersionRecord();
  bool WaitForModem();
  bool finishNxp5209();
  Step ReadBack();
  bool readBlocksInto(std::FILE* out, const std::string& path);

  NvJobLink nvLink();
  bool isNxp5209() const;

  WorkerEventSink* sink_;
  OperatorInterface* operator_;
  std::unique_ptr<NvKeeper> nvKeeper_;
  ModemTimeouts timeouts_;

  // Set by Start/Probe on the board's thread while the worker is idle, read
  // by the job; the wake orders them.
  std::string portName_;
  std::shared_ptr<const JobContext> job_;

  CComm comm_;
  uint32_t readTimeoutMs_ = CComm::kDefaultReadTimeoutMs;
  std::FILE* imageFile_ = nullptr;
  std::atomic<bool> fileOpen_{false};
  std::atomic<bool> running_{false};
  std::atomic<uint64_t> bytesSent_{0};
  std::array<uint8_t, 1200> frame_{};

  mutable std::mutex textMutex_;
  std::string failureText_ = kDefaultFailureText;
  std::string writingText_ = kWritingFlashText;

  // Last: the thread ends before anything it uses goes away.
  WorkerThread thread_;
};

}  // namespace zor
