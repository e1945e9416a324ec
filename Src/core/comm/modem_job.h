#pragma once
// The modem job: everything one start of the modem worker does on a phone's
// USB virtual serial port. Prepare the phone (with the boot-ROM stage where
// the platform has one), then either download (entries of types 3-12 in
// blocks, the version record, the end of image, the wait for the modem side
// and the platform's finish) or, with RunMode 1, read the flash back.
//
// Runs on the worker's thread; reports through JobSignals and leaves its
// texts for the board in JobTexts.
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "comm/job_texts.h"
#include "comm/modem_session.h"
#include "comm/modem_timeouts.h"
#include "comm/nv_keeper.h"
#include "comm/platform_traits.h"
#include "comm/transport.h"
#include "operator/operator_interface.h"
#include "worker/job_context.h"
#include "worker/job_file.h"
#include "worker/job_signals.h"

namespace zor {

class ReadBackQuestions;

// What a modem job works with; all of it outlives the job.
struct ModemJobParts {
  PortChannel& channel;
  ModemSession& session;
  JobSignals& signals;
  JobFile& image;
  JobTexts& texts;
  NvKeeper& nvKeeper;
  const ModemTimeouts& timeouts;
  OperatorInterface* op;
  const void* owner;  // the worker, as the operator's progress window knows it
};

class ModemJob {
 public:
  ModemJob(const ModemJobParts& parts, const JobContext& job, std::string portName);

  // How the job ended. kFailed still owes the board event 11 (sent by the
  // worker, and only while running); kEnded has reported.
  enum class Step { kOk, kFailed, kEnded };
  Step run();

 private:
  // The high byte of a progress value that belongs to the modem side.
  static constexpr uint16_t kModemSide = 0xFF00;

  // Sets the failure text; always false, so a failing step can return it.
  bool fail(std::string text);
  bool command(uint8_t code, const char* failureText);

  // Preparation (modem_job.cpp).
  Step prepare();
  bool writeFactoryTestRecord();
  bool writeNv(uint32_t address, std::span<const uint8_t> data);
  bool readNvCheck(uint32_t address, std::span<const uint8_t> expected);
  bool verifyVersion();

  // The boot-ROM stage (nxp5209_boot_rom_stage.cpp).
  bool bootRomStage();
  int queryBootRomMode();
  bool sendBootRomCommand(uint8_t code);
  bool finishBootRom();
  NvJobLink nvLink();

  // The download (modem_entries.cpp, modem_wait.cpp).
  Step download();
  bool sendEntry(const ImageEntry& entry, uint64_t& byteTotal);
  bool endBlock(bool entryComplete);
  bool writeVersionRecord();
  bool waitForModem();
  enum class ModemProgress { kGoesOn, kComplete, kFailed };
  ModemProgress onModemProgress(uint8_t byte);

  // The read-back (read_back.cpp).
  Step readBack();
  bool readBlocksInto(std::FILE* out, ReadBackQuestions& questions, const std::string& path);
  // Bytes the phone does not answer (a request, a block's verdict).
  bool sendUnanswered(std::span<const uint8_t> bytes);

  ModemJobParts parts_;
  PortChannel& channel_;
  ModemSession& session_;
  JobSignals& signals_;
  const JobContext& job_;
  const PlatformTraits& traits_;
  std::string portName_;
};

}  // namespace zor
