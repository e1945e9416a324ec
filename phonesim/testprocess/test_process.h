#pragma once
// The phone's test process, message in, answers out: it echoes the link's
// ping, takes the activation and the identification, allocates and frees
// simulated RAM and reads and writes it, and makes the background-loop
// message the phone sends when its test process starts. No I/O here.
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "calibration_store.h"
#include "message_layouts.h"

namespace zor::sim {

struct TestProcessConfig {
  // The older background-loop structure (no identity) instead of the new one.
  bool oldBackgroundLoop = false;
  uint32_t ramBase = 0x20000000;
  uint32_t ramBytes = 1 << 20;
  // Fault: the ping's echo comes back with another value.
  bool wrongEcho = false;
  // The background-loop identity (0: VYR_BACKGROUND_LOOP_IDENTITY_FLASH).
  uint32_t backgroundIdentity = 0;
  // The parameter manager's sections.
  CalibrationStoreConfig calibration{};
};

class TestProcess {
 public:
  TestProcess(const MessageLayouts& layouts, TestProcessConfig config);

  // The answers to one received message (none for messages without one).
  std::vector<std::vector<uint8_t>> answer(std::span<const uint8_t> message);
  std::vector<uint8_t> backgroundLoopMessage() const;

  // The simulated RAM; false outside it.
  bool readRam(uint32_t address, uint32_t size, std::vector<uint8_t>& out) const;
  bool writeRam(uint32_t address, std::span<const uint8_t> data);

  const CalibrationStore& calibration() const { return calibration_; }
  void eraseCalibration() { calibration_.erase(); }
  // Address and size of every memory read and write asked for, in order.
  struct MemoryRequest {
    uint32_t address;
    uint32_t size;
    bool write;
  };
  const std::vector<MemoryRequest>& memoryRequests() const { return memoryRequests_; }
  uint32_t activation() const { return activation_; }
  uint32_t pin() const { return pin_; }

 private:
  uint32_t symbol(std::string_view name) const;
  std::vector<uint8_t> generic(uint32_t operation, uint32_t command, uint32_t error) const;
  std::vector<std::vector<uint8_t>> mainEvent(const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> allocate(const Message& request);
  bool inRam(uint32_t address, uint32_t size) const;

  const MessageLayouts& layouts_;
  TestProcessConfig config_;
  std::vector<uint8_t> ram_;
  CalibrationStore calibration_;
  std::vector<MemoryRequest> memoryRequests_;
  uint32_t nextFree_ = 0;                   // offset of the next allocation
  std::map<uint32_t, uint32_t> allocated_;  // address -> size
  uint32_t activation_ = 0;
  uint32_t pin_ = 0;
};

}  // namespace zor::sim
