#pragma once
// An in-memory station for the board's rules: boot ports that open or not,
// phone ports that come and go, phones that run their USB loader and name
// the boot port they came from, and workers that do what the real ones tell
// the board, on the board's thread, without threads or ports.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "board/board_workers.h"
#include "worker/port_byte.h"

namespace zor::test {

struct FakeStation {
  std::vector<std::string> phonePorts;  // the phone ports present, in map order
  // Phone ports whose phone runs its USB loader, and the boot port it names
  // when asked (GetCom, mode "USB+USB"); "" names none.
  std::map<std::string, std::string> loaders;
  std::set<std::string> bootPorts;     // serial ports that open
  std::set<std::string> refusedPorts;  // ports that exist but will not open
  int listings = 0;

  bool present(const std::string& port) const {
    for (const auto& p : phonePorts) {
      if (p == port) return true;
    }
    return false;
  }
  void plug(const std::string& port, const std::string& bootPort = "") {
    phonePorts.push_back(port);
    loaders[port] = bootPort;
  }
  void unplug(const std::string& port) {
    std::erase(phonePorts, port);
    loaders.erase(port);
  }
};

class FakeBootWorker final : public BootWorker {
 public:
  FakeBootWorker(FakeStation& station, WorkerEventSink& sink, OperatorInterface& op)
      : station_(station), sink_(sink), operator_(op) {}

  const void* eventSource() const override { return this; }
  int OpenPort(const std::string& portName, std::shared_ptr<const JobContext>) override {
    opened.push_back(portName);
    if (station_.refusedPorts.count(portName) != 0) {
      const std::string text = "Can't open " + portName + "!\t";
      while (operator_.showMessage(text, MessageButtons::kRetryCancel, MessageIcon::kError) ==
             MessageAnswer::kRetry) {
      }
      emit(kEventPortUnavailable);
      return 0;
    }
    if (station_.bootPorts.count(portName) == 0) {
      emit(kEventPortUnavailable);
      return 0;
    }
    busy_ = true;
    emit(kEventStarted);
    return 1;
  }
  void Stop() override { busy_ = false; }
  bool IsIdle() const override { return !busy_; }
  uint64_t BytesSent() const override { return 0; }

  // The boot part went out: the phone leaves for USB and the job ends.
  void bootPhone() {
    emit(kEventPhoneAnswered);
    emit(kEventBootDone);
    busy_ = false;
  }
  void emit(uint16_t code, uint16_t value = 0) {
    sink_.handleWorkerEvent(this, makeWorkerEvent(code, value));
  }

  std::vector<std::string> opened;

 private:
  FakeStation& station_;
  WorkerEventSink& sink_;
  OperatorInterface& operator_;
  bool busy_ = false;
};

class FakeModemWorker final : public ModemWorker {
 public:
  FakeModemWorker(FakeStation& station, WorkerEventSink& sink) : station_(station), sink_(sink) {}

  const void* eventSource() const override { return this; }
  int Start(const std::string& portName, std::shared_ptr<const JobContext>) override {
    if (busy_) return 0;
    busy_ = true;
    port_ = portName;
    started.push_back(portName);
    return 1;
  }
  int Probe(const std::string& portName, const JobContext& job) override {
    probed.push_back(portName);
    auto loader = station_.loaders.find(portName);
    if (busy_ || !station_.present(portName) || loader == station_.loaders.end()) return 0;
    port_ = portName;
    if (job.options.downloadMode == kModeUsbUsb && !loader->second.empty()) {
      emit(kEventPhoneOnUsb, portByteOf(loader->second));
    }
    return 1;
  }
  // A job that is not told to stop at once ends at a later Stop.
  void Stop() override {
    if (stopsAtOnce) busy_ = false;
  }
  bool IsIdle() const override { return !busy_; }
  bool Alive() const override { return alive; }
  uint64_t BytesSent() const override { return 0; }
  std::string FailureText() const override { return failureText; }
  std::string WritingText() const override { return "Writing the flash"; }
  void ResetFailureText() override { failureText = "Error!!!"; }
  std::string PortName() const override { return port_; }
  void setNvKeeper(std::unique_ptr<NvKeeper> keeper) override { nvKeeper = std::move(keeper); }

  // The job's last event, then the worker is idle again.
  void end(uint16_t code) {
    emit(code);
    busy_ = false;
  }
  void emit(uint16_t code, uint16_t value = 0) {
    sink_.handleWorkerEvent(this, makeWorkerEvent(code, value));
  }

  bool alive = true;
  bool stopsAtOnce = true;
  std::string failureText = "Error!!!";
  std::vector<std::string> started;
  std::vector<std::string> probed;
  std::unique_ptr<NvKeeper> nvKeeper;

 private:
  FakeStation& station_;
  WorkerEventSink& sink_;
  bool busy_ = false;
  std::string port_;
};

// Makes fake workers and keeps a pointer to each, in the order made: slot i
// has boot worker boots[i] and, until a hand-over moves it, modems[i].
class FakeWorkerFactory final : public WorkerFactory {
 public:
  explicit FakeWorkerFactory(FakeStation& station) : station_(station) {}

  std::unique_ptr<BootWorker> makeBootWorker(WorkerEventSink& sink,
                                             OperatorInterface& op) const override {
    auto worker = std::make_unique<FakeBootWorker>(station_, sink, op);
    boots.push_back(worker.get());
    return worker;
  }
  std::unique_ptr<ModemWorker> makeModemWorker(WorkerEventSink& sink,
                                               OperatorInterface&) const override {
    auto worker = std::make_unique<FakeModemWorker>(station_, sink);
    modems.push_back(worker.get());
    return worker;
  }
  PortLister ports() const {
    return [this] {
      ++station_.listings;
      return station_.phonePorts;
    };
  }

  mutable std::vector<FakeBootWorker*> boots;
  mutable std::vector<FakeModemWorker*> modems;

 private:
  FakeStation& station_;
};

}  // namespace zor::test
