#pragma once
// A boot ROM on a virtual serial port that only knows the wake command
// 83 AA 00 00: while it is off it answers with its start-up text and "+UP"
// (the mark completed once the station sends a space); once on it answers
// "I" and ends the handshake with "O" when the station says "O". It may also
// stay silent.
#include <atomic>
#include <string>
#include <thread>

#include "temp_device_map.h"
#include "zor/platform/virtual_serial.h"

namespace zor::test {

class BootRomPhone {
 public:
  enum class Kind { kOff, kOn, kSilent };

  explicit BootRomPhone(const std::string& port, Kind kind = Kind::kOn) : kind_(kind) {
    port_.plug("\\Device\\VQ_COM9", port);
    thread_ = std::thread([this] { serve(); });
  }
  ~BootRomPhone() {
    stop_.store(true);
    thread_.join();
  }
  int wakes() const { return wakes_.load(); }
  // The phone restarts after its download: it has to be powered on again.
  void restart() { on_.store(false); }
  int spaces() const { return spaces_.load(); }

 private:
  void say(const std::string& text) {
    port_.writeAll(text.data(), text.size(), platform::Deadline::afterMs(2000));
  }
  void serve() {
    std::string heard;
    while (!stop_.load()) {
      char bytes[64];
      const int64_t got = port_.readWithin(bytes, sizeof bytes, 20);
      if (got <= 0) continue;
      heard.append(bytes, static_cast<size_t>(got));
      for (size_t wake;
           (wake = heard.find(std::string("\x83\xAA\x00\x00", 4))) != std::string::npos;) {
        heard.erase(0, wake + 4);
        ++wakes_;
        if (kind_ == Kind::kSilent) continue;
        if (!on_.load()) {
          say("ROM v1.0\r\n+U");  // the mark split over two reads
        } else {
          say("..I");
        }
      }
      for (char c : kind_ == Kind::kSilent ? std::string() : heard) {
        if (c == ' ' && !on_.load()) {
          ++spaces_;
          say("P\r\n");
          on_.store(true);
        } else if (c == 'O' && on_.load()) {
          say("O");
        }
      }
      heard.clear();
    }
  }

  TempDeviceMap map_;
  Kind kind_;
  platform::VirtualSerialPort port_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> on_{kind_ == Kind::kOn};
  std::atomic<int> wakes_{0};
  std::atomic<int> spaces_{0};
  std::thread thread_;
};

}  // namespace zor::test
