#pragma once
// The phone side of the modem download protocol: what a phone's USB loader
// does with the frames the PC sends on its virtual serial port. Pure: bytes
// go in, whole frames and replies come out, no I/O, so tables of byte chunks
// test it. Records everything it took so a test can compare it with the
// image byte by byte.
//
// With a NXP5209 boot ROM in front (UsbLoaderConfig::nxp5209BootRom) the
// same byte stream also carries the boot-ROM commands 83 AA c 00 and the
// single characters of the wake-up exchange, and the requests of the NV
// link (docs/nvstore.md), which the phone's NV side answers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "comm/modem_frames.h"
#include "nxp5209_boot_rom.h"

namespace zor::sim {

// One entry as the phone received it.
struct ReceivedModemEntry {
  uint8_t type = 0;
  uint32_t size = 0;
  uint32_t loadAddress = 0;
  std::vector<uint8_t> data;
  // Sequence numbers of the data frames, one list per block; a block is
  // closed by the end-of-block command.
  std::vector<std::vector<uint8_t>> blocks;
  bool blockOpen = false;  // the last block still waits for its end of block

  bool complete() const { return data.size() == size && !blockOpen; }
};

struct NvWrite {
  uint32_t address = 0;
  std::vector<uint8_t> data;  // `length` bytes of the frame
};

using VersionRecord = std::array<uint8_t, modem::kVersionRecordSize>;

// 0 %, 50 %, 100 %.
std::vector<uint8_t> defaultModemProgress();

struct UsbLoaderConfig {
  // The GetCom answer: the port byte the phone was booted with (0xD0 + COM
  // number). In mode "USB" nobody asks.
  uint8_t portByte = 0xD0;
  VersionRecord version{};  // the version record the phone holds
  // After the end of image, once per modem wait the image calls for (one
  // for types 7-9, one more for types 10-12): the modem side's progress.
  std::vector<uint8_t> modemProgress = defaultModemProgress();
  bool nxp5209BootRom = false;
  Nxp5209BootRomConfig bootRom;
};

struct UsbLoaderReply {
  std::optional<uint8_t> answer;  // nothing: the frame gets no answer byte
  std::vector<uint8_t> data;      // sent right after the answer
  bool readFlash = false;         // the PC asked for the read-back
  bool erasedFlash = false;       // the erase took the phone's NV data with it
  bool wokeUp = false;            // the wake-up exchange ended: the test process runs
};

class UsbLoader {
 public:
  explicit UsbLoader(UsbLoaderConfig config = {});

  // Framing. Bytes that cannot start a frame are dropped (counted).
  void feed(const uint8_t* bytes, size_t count);
  // The next whole frame (or boot-ROM command, character or NV request),
  // when buffered.
  // A data frame's length comes from the entry in progress.
  std::optional<std::vector<uint8_t>> nextFrame();
  bool hasPartialFrame() const { return !buffer_.empty(); }
  // The line went quiet in the middle of a frame: forget it.
  void dropPartialFrame() { buffer_.clear(); }
  // The bytes not yet taken into a frame, handed over (the line now carries
  // something else: the woken phone's message link).
  std::vector<uint8_t> takeBuffered() { return std::exchange(buffer_, {}); }

  // Checks one whole frame and answers it as the table of answer bytes says.
  UsbLoaderReply handle(const std::vector<uint8_t>& frame);

  // The records below are those of the current session: GetMode, the first
  // command of every job, starts a new one. What the phone keeps in flash
  // (version record, NV) stays across sessions.
  int sessions() const { return sessions_; }
  const std::vector<ReceivedModemEntry>& entries() const { return entries_; }
  // Short command codes in the order they came (end of block included).
  const std::vector<uint8_t>& commands() const { return commands_; }
  // Kind byte of every frame handled, in order.
  const std::vector<uint8_t>& frameKinds() const { return frameKinds_; }
  const std::vector<VersionRecord>& versionWrites() const { return versionWrites_; }
  const VersionRecord& version() const { return config_.version; }
  const std::vector<NvWrite>& nvWrites() const { return nvWrites_; }
  // The k of every end-of-image frame taken.
  const std::vector<uint8_t>& endOfImageCounts() const { return endOfImage_; }
  const std::vector<uint8_t>& bootRomCommands() const { return bootRom_.commands(); }
  size_t droppedBytes() const { return dropped_; }

 private:
  size_t expectedDataLength() const;
  UsbLoaderReply handleShortCommand(uint8_t code);
  uint8_t takeEntryHeader(const std::vector<uint8_t>& frame);
  uint8_t takeData(const std::vector<uint8_t>& frame);
  uint8_t closeBlock();
  std::vector<uint8_t> progressAfterImage() const;
  std::vector<uint8_t> nvMemory(uint32_t address, uint32_t length) const;

  UsbLoaderConfig config_;
  Nxp5209BootRom bootRom_;
  std::vector<uint8_t> buffer_;
  std::vector<ReceivedModemEntry> entries_;
  std::vector<uint8_t> commands_;
  std::vector<uint8_t> frameKinds_;
  std::vector<VersionRecord> versionWrites_;
  std::vector<NvWrite> nvWrites_;
  std::map<uint32_t, std::vector<uint8_t>> nv_;  // by address, as last written
  std::vector<uint8_t> endOfImage_;
  size_t dropped_ = 0;
  int sessions_ = 0;
};

// Frames per block of an entry type: 257 for types 5 and 6, else 256.
unsigned blockFramesOf(uint8_t type);

}  // namespace zor::sim
