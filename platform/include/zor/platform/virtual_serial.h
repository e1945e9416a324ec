#pragma once
// A serial port made of a pseudo-terminal pair, for simulated phones and
// tests. The tool side is the terminal's slave, registered in the serial
// device map under a device name and a port name, so SerialPort opens it by
// name like any other port. The phone side is the master, read and written
// through this class.
//
// Contract:
// - One owner thread at a time; movable, not copyable.
// - The slave stays open inside this object while it is plugged, so the tool
//   closing and reopening its port looks to the phone side like a real
//   serial line (no hang-up, bytes sent to a closed port wait in its input).
// - unplug() removes the map line and closes the pair: the tool's reads and
//   writes then fail, and the device node goes away. The destructor unplugs.
// - Byte counts are returned as int64_t, -1 on failure with the errno value
//   in *error (error may be nullptr).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "zor/platform/deadline.h"

namespace zor::platform {

// Who learns of a plugged port instead of the serial device map: a simulated
// station whose map is kept by the device helper tells the helper about the
// device, as the system's device manager would, and the helper names it.
// `plugged` gets the tool side's path and returns 0 or an errno value (which
// undoes the plug); `unplugged` gets the same path before the pair closes.
struct PortAnnouncer {
  std::function<int(const std::string& devicePath)> plugged;
  std::function<void(const std::string& devicePath)> unplugged;
};

class VirtualSerialPort {
 public:
  VirtualSerialPort() = default;
  ~VirtualSerialPort();
  VirtualSerialPort(VirtualSerialPort&& other) noexcept;
  VirtualSerialPort& operator=(VirtualSerialPort&& other) noexcept;
  VirtualSerialPort(const VirtualSerialPort&) = delete;
  VirtualSerialPort& operator=(const VirtualSerialPort&) = delete;

  // Makes the pair and registers the slave as `deviceName` (e.g.
  // "\Device\VQ_COM3") / `portName` (e.g. "COM12") in the map that
  // deviceMapPath() names. Plugging again first unplugs. 0 or an errno value.
  int plug(const std::string& deviceName, const std::string& portName);
  // Plugs the pair without a map line; `announcer` is told instead.
  int plug(PortAnnouncer announcer);
  void unplug();
  bool isPlugged() const { return masterFd_ >= 0; }

  const std::string& deviceName() const { return deviceName_; }
  const std::string& portName() const { return portName_; }
  // Device path of the tool side, e.g. "/dev/pts/7" ("" when unplugged).
  const std::string& slavePath() const { return slavePath_; }
  // The phone side's descriptor, for callers that wait on several ports with
  // poll(); -1 when unplugged. Reads and writes should go through this class.
  int phoneFd() const { return masterFd_; }

  // Up to `count` bytes, returning as soon as at least one is there; 0 when
  // none came within `timeoutMs`.
  int64_t readWithin(void* buffer, size_t count, int timeoutMs, int* error = nullptr);
  // Exactly `count` bytes unless the deadline passes first; returns the number
  // read (less than count on time-out).
  int64_t readExactly(void* buffer, size_t count, Deadline deadline, int* error = nullptr);
  // All `count` bytes unless the tool side stops reading until the deadline;
  // returns the number written.
  int64_t writeAll(const void* buffer, size_t count, Deadline deadline = Deadline::afterMs(5000),
                   int* error = nullptr);

 private:
  int plugPair(const std::string& deviceName, const std::string& portName);
  int64_t readSome(void* buffer, size_t count, const Deadline& deadline, int* error);

  int masterFd_ = -1;
  int slaveFd_ = -1;
  std::string deviceName_;
  std::string portName_;
  std::string slavePath_;
  PortAnnouncer announcer_;
};

}  // namespace zor::platform
