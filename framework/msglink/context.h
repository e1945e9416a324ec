#pragma once
// The message link's state: the process-wide table of 254 handle slots, the
// per-thread current handle, and one st_hml_Context per open handle.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "wire_frame.h"
#include "zor/framework/link_driver.h"
#include "zor/framework/msglink.h"
#include "zor/platform/child_process.h"

namespace zor::msglink {

inline constexpr int kHandleCount = 254;
inline constexpr int kRequestSlots = 50;
inline constexpr uint32_t kFifoBytes = 131072;
inline constexpr size_t kMaxFrameStamps = 10000;
inline constexpr uint8_t kVacatedByte = 0xCC;
// Pattern and mask cover the frame header and the message header.
inline constexpr size_t kPatternBytes = 12;
inline constexpr size_t kDriverNameBytes = 64;

struct FrameStamp {
  uint32_t position = 0;  // FIFO position of the frame's start byte
  st_hml_Time time{};     // local time at which the start byte arrived
};

// An auto-reset event: set() wakes one wait, or the next one.
class AutoResetEvent {
 public:
  void set();
  // True when set before `timeoutMs` ran out.
  bool waitMs(uint32_t timeoutMs);

 private:
  std::mutex mutex_;
  std::condition_variable signalled_;
  bool set_ = false;
};

struct Request {
  bool active = true;
  std::vector<uint8_t> buffer;  // pattern on entry, the frame once served
  std::array<uint8_t, kPatternBytes> mask{};
  uint32_t size = 0;         // room in `buffer`
  uint32_t frameLength = 0;  // L + 5 once served
  uint32_t timeoutMs = 0;
  HmlReadDoneFn callback = nullptr;
  std::unique_ptr<AutoResetEvent> event;  // waiting reads only
  st_hml_Time notBefore{};
};

struct ExtractionEntry {
  uint16_t messageLength = 0;
  uint16_t transmitter = 0;
  uint16_t receiver = 0;
  uint16_t operationType = 0;
  std::string logPath;  // empty: read and discard
};

struct Context {
  std::array<std::unique_ptr<Request>, kRequestSlots> requests;
  // Taken in the order request, FIFO, frame list.
  std::recursive_mutex sendLock;
  std::recursive_mutex requestLock;
  std::recursive_mutex fifoLock;
  std::recursive_mutex frameListLock;

  std::vector<uint8_t> fifo = std::vector<uint8_t>(kFifoBytes, 0);
  uint32_t writePosition = 0;
  FrameTracker tracker;
  std::vector<FrameStamp> stamps;  // frames begun and not yet taken, in arrival order

  std::thread linkEventThread;
  std::atomic<bool> linkEventRunning{false};

  std::atomic<int32_t> linkId{-1};
  char driverName[kDriverNameBytes] = {};
  std::vector<uint8_t> linkContextBlock;  // the driver's public context block
  st_hml_PublicContext config{};

  // Spy: mode 1 window, 2 file, other values both.
  std::mutex spyLock;
  uint8_t spyMode = 0;
  std::string spyPath;
  // The spy window program, while one runs for this handle.
  std::unique_ptr<platform::ChildProcess> spyWindow;
};

// The slot of `index`, or null for an index outside 0..253 or an empty slot.
Context* contextAt(int32_t index);
// The calling thread's current handle, or null when the thread has no cell
// or its cell names no open handle.
Context* currentContext();
int32_t currentHandleIndex();
bool threadHasCell();
// A fresh cell set to `index` (-1 for none) / releases the cell.
void setThreadCell(int32_t index);
void releaseThreadCell();

// Held shared by a link driver's thread while it works on the handle it found
// by link; removeContext takes it exclusively, so a handle is never freed
// under another link's receive thread.
std::shared_mutex& handleTableLock();

// Takes the lowest empty slot for `context`; -1 when all 254 are in use.
int32_t installContext(std::unique_ptr<Context> context);
// Empties the slot and hands its context back.
std::unique_ptr<Context> removeContext(int32_t index);
// The open handle whose driver and link id are these, or null.
Context* findByLink(const char* driverModule, int32_t linkId);
// Another handle than `self` that names the same driver and port.
Context* findSharingPort(const Context& self);
int32_t indexOf(const Context* context);

// Serialises opening and closing handles: the default configuration and the
// check for another handle on the same port are shared by every thread.
std::recursive_mutex& lifecycleLock();

// The process-wide default configuration and the name of the driver a new
// handle takes.
st_hml_PublicContext& defaultConfig();
std::string& defaultDriverName();
st_hml_PublicContext makeDefaultConfig();

}  // namespace zor::msglink
