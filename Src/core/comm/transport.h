#pragma once
// The byte pipe a protocol session speaks over: a serial channel at the
// station, bytes in memory in a test.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zor {

class Transport {
 public:
  virtual ~Transport() = default;
  // Bytes written (a short count after the write time-out) or -1.
  virtual int64_t write(const void* data, size_t count) = 0;
  // Bytes read within `timeoutMs` (0 when nothing came) or -1.
  virtual int64_t read(void* buffer, size_t count, uint32_t timeoutMs) = 0;
  // Nothing came for a whole wait; the transport may say why.
  virtual void reportSilence() {}
};

// A transport a job opens by port name and closes between its stages, as
// the modem job does around the phone's boot-ROM commands.
class PortChannel : public Transport {
 public:
  // Opens `portName` the way every worker opens its port.
  virtual bool openPort(const std::string& portName) = 0;
  virtual void closePort() = 0;
};

}  // namespace zor
