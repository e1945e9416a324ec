#pragma once
// A link driver inside the test process, and msglink.so loaded from the build
// and initialised with a resolver that binds this driver under the names
// "seriallink" and "usbpipe". Blocks reach the message link on the driver's
// own delivery thread, as they would from a real driver's reader.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "zor/framework/link_driver.h"
#include "zor/framework/msglink.h"
#include "zor/platform/dynlib.h"

namespace zor::test {

struct FakeLink {
  std::string port;
  std::string driver;
  st_hml_LinkCallbacks callbacks{};
  std::vector<std::vector<uint8_t>> sentBlocks;
  bool echo = false;  // hand every sent block back as received
};

class FakeLinkDriver {
 public:
  static FakeLinkDriver& instance();

  // Hands `block` to the message link on the delivery thread and waits until
  // the receive callback has returned.
  void deliver(int32_t linkId, std::vector<uint8_t> block);
  // Every block sent on the link, joined / one by one.
  std::vector<uint8_t> sentBytes(int32_t linkId);
  std::vector<size_t> sentBlockSizes(int32_t linkId);
  void clearSent(int32_t linkId);
  void setEcho(int32_t linkId, bool echo);
  // Link id of the last Create on `port` (-1 when none).
  int32_t linkOf(const std::string& port);
  int destroyCalls(int32_t linkId);
  // Export names called with their link ids, e.g. "SetFreeMode 3 7 9".
  std::vector<std::string> calls();
  void record(const std::string& call);

  // Driver exports.
  static uint32_t getPublicContextSize();
  static uint32_t create(const char* port, int32_t* linkId, const st_hml_LinkCallbacks* callbacks);
  static uint32_t destroy(int32_t linkId);
  static uint32_t getConfig(int32_t linkId, void* block);
  static uint32_t setConfig(int32_t linkId, void* block);
  static uint32_t sendBuffer(int32_t linkId, double timeoutMs, const uint8_t* bytes,
                             uint32_t count);
  static uint32_t ioctl(int32_t linkId, uint32_t a, uint32_t b);
  static uint32_t flowControl(int32_t linkId);

 private:
  FakeLinkDriver() = default;
  void runDelivery(int32_t linkId, std::vector<uint8_t> block);

  std::mutex mutex_;
  std::mutex deliveryMutex_;  // one delivery at a time, as from one reader thread
  std::map<int32_t, FakeLink> links_;
  std::map<int32_t, int> destroyed_;
  std::vector<std::string> calls_;
  int32_t nextId_ = 0;
};

// msglink.so of the build, loaded once per test process and initialised.
class MsglinkLibrary {
 public:
  static MsglinkLibrary& instance();
  template <typename Fn>
  Fn fn(const char* name) const {
    return library_.function<Fn>(name);
  }

 private:
  MsglinkLibrary();
  platform::DynamicLibrary library_;
};

// The message link's exports, bound once.
struct Msglink {
  Msglink();
  HML3_6OpenComPortFn openComPort;
  HML3_0OpenFn open;
  HML3_1CloseFn close;
  HML3_2GetConfigFn getConfig;
  HML3_3SetConfigFn setConfig;
  HML3_8GetCurrentHMLHandleFn currentHandle;
  HML3_9SetHMLHandleFn setHandle;
  HML4_5GetComPortListFn comPortList;
  HML1_0SendBufferFn sendBuffer;
  HML1_1SendFrameFn sendFrame;
  HML0_0ReadBufferFn readBuffer;
  HML0_11ReadFrameFn readFrame;
  HML6_0ExtractMsgFn extractMsg;
  HML6_3StopExtractionOfFn stopExtractionOf;
  HML6_4StopExtractionFn stopExtraction;
  HML7_00StartSpyFn startSpy;
  HML7_06StopSpyFn stopSpy;
};

}  // namespace zor::test
