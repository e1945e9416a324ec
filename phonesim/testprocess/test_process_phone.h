#pragma once
// A phone running its test process on a pseudo-terminal registered in the
// serial device map: it reads framed messages, answers them through
// TestProcess and sends its background-loop message until the PC speaks.
// Fault knobs bend the answers the way real lines and phones do.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "message_layouts.h"
#include "test_process.h"
#include "zor/platform/virtual_serial.h"

namespace zor::sim {

struct TestProcessFaults {
  bool corruptChecksum = false;  // every frame goes out with a wrong checksum
  size_t splitBlockBytes = 0;    // frames go out in blocks of this many bytes (0: whole)
  bool mergeWithBackgroundLoop =
      false;            // each answer shares its block with a background-loop frame
  bool silent = false;  // nothing is answered
  std::chrono::milliseconds answerDelay{0};
  // After this many answers the next one is cut off halfway and the port
  // disappears, as when the cable is pulled mid-frame.
  std::optional<int> unplugAfterAnswers{};
};

struct TestProcessPhoneConfig {
  std::string portName = "COM50";
  std::string deviceName;  // default "\Device\VQ_<port>"
  TestProcessConfig process;
  TestProcessFaults faults;
  // Where symbol.def and symbol.top are (default: the station's own).
  std::string definitionsDir;
  // The background-loop message repeats this often until the PC's first frame.
  std::chrono::milliseconds backgroundLoopPeriod{300};
};

class TestProcessPhone {
 public:
  explicit TestProcessPhone(TestProcessPhoneConfig config);
  ~TestProcessPhone();
  TestProcessPhone(const TestProcessPhone&) = delete;
  TestProcessPhone& operator=(const TestProcessPhone&) = delete;

  // Reads the definition files, plugs the port and starts serving; 0 or an
  // errno value (ENOENT: the definition files cannot be read).
  int start();
  void stop();
  // The test process starts again: the background-loop message goes out now
  // and repeats until the PC speaks.
  void restart();

  int framesReceived() const { return framesReceived_.load(); }
  int badFrames() const { return badFrames_.load(); }
  bool plugged() const;
  // Simulated RAM, for tests.
  bool readRam(uint32_t address, uint32_t size, std::vector<uint8_t>& out) const;

 private:
  void serve();
  void sendFrame(const std::vector<uint8_t>& message, bool mergeLoop);
  void writeBlocks(const std::vector<uint8_t>& bytes);

  TestProcessPhoneConfig config_;
  std::unique_ptr<MessageLayouts> layouts_;
  mutable std::mutex mutex_;  // guards process_ and port_
  std::unique_ptr<TestProcess> process_;
  platform::VirtualSerialPort port_;
  std::thread server_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> pcSpoke_{false};
  std::atomic<int> framesReceived_{0};
  std::atomic<int> badFrames_{0};
  int answers_ = 0;
};

}  // namespace zor::sim
