#pragma once
// A simulated phone running its USB loader on a virtual serial port: a thread
// that reads the PC's frames, answers them as the USB loader does, plays the
// modem side's progress after the end of the image, serves the flash
// read-back, records what it received, and misbehaves on request. An NXP5209
// phone's NV side (Nxp5209NvSide) shares the line: the NV link in the boot
// ROM, and the test process while the phone is awake.
//
// Public API (all on the owner's thread unless said otherwise):
//   UsbLoaderPhone(port, config)  takes over a plugged port
//   start() / stop()              runs / ends the phone's thread
//   snapshot()                    copy of what the USB loader took so far
//   readBack()                    copy of what the read-back exchanged
//   framesSeen()                  modem frames answered or ignored so far
//   port()                        the port (e.g. to unplug it from a test)
//   nvSections()                  what the phone's NV side keeps, by section
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "nxp5209_nv_side.h"
#include "usb_loader.h"
#include "zor/platform/virtual_serial.h"

namespace zor::sim {

struct UsbLoaderFaults {
  // Frame number `answerAt` (1-based, counting modem frames) gets `answer`
  // instead of its own answer. An answer the PC counts as done (ACK, 0xD0,
  // a port byte) means the frame was taken; any other means it was not.
  int answerAt = 0;
  uint8_t answer = 0;
  // From frame number `silentFrom` on the phone answers nothing. 0: never.
  int silentFrom = 0;
  // Frames of these kinds (e.g. 0xB8, read version) are never answered.
  std::vector<uint8_t> ignoredKinds;
  // At frame number `unplugAt` the phone is unplugged before it answers.
  int unplugAt = 0;
  // Read-back block number `shortBlockAt` (1-based) is first sent cut to
  // `shortBlockBytes`; after the PC refuses it, the whole block follows.
  int shortBlockAt = 0;
  size_t shortBlockBytes = 500;
};

struct UsbLoaderPhoneConfig {
  UsbLoaderConfig loader;
  UsbLoaderFaults faults;
  // Flash blocks of 1024 bytes the read-back sends (contents: flashContents()).
  size_t readBackBlocks = 3;
  // The NV side of an NXP5209 phone (the phone's own, kept across its USB
  // sessions); none: NV requests and wake-ups find nothing.
  std::shared_ptr<Nxp5209NvSide> nvSide;
};

// What the read-back exchanged.
struct ReadBackRecord {
  bool requested = false;
  std::vector<uint8_t> answers;  // the PC's answer to every block offered
  bool ended = false;            // the closing 0xAA went out
};

class UsbLoaderPhone {
 public:
  UsbLoaderPhone(platform::VirtualSerialPort port, UsbLoaderPhoneConfig config = {});
  ~UsbLoaderPhone();
  UsbLoaderPhone(const UsbLoaderPhone&) = delete;
  UsbLoaderPhone& operator=(const UsbLoaderPhone&) = delete;

  void start();
  // Stops the thread; the port stays as it is.
  void stop();

  UsbLoader snapshot() const;
  ReadBackRecord readBack() const;
  int framesSeen() const { return framesSeen_.load(); }
  platform::VirtualSerialPort& port() { return port_; }
  std::map<uint8_t, std::vector<uint8_t>> nvSections() const;

  // The flash a phone offers to the read-back: `blocks` x 1024 bytes.
  static std::vector<uint8_t> flashContents(size_t blocks);

 private:
  void run();
  // Everything the PC sent in one read, through the boot ROM and USB loader
  // or, while the phone is awake, its test process.
  void take(std::vector<uint8_t> bytes);
  void answerFrame(const std::vector<uint8_t>& frame);
  void serveReadBack();
  bool sendBytes(const std::vector<uint8_t>& bytes);

  platform::VirtualSerialPort port_;
  UsbLoaderPhoneConfig config_;
  mutable std::mutex mutex_;
  UsbLoader loader_;
  ReadBackRecord readBack_;
  std::atomic<bool> stop_{false};
  std::atomic<int> framesSeen_{0};
  std::thread thread_;
};

}  // namespace zor::sim
