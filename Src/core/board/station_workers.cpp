/*
 * Adapts the station's two concrete workers to the board's worker interfaces. Each adapter owns
 * one CCommDownload or CVCommDownload and forwards every call to it unchanged. One shared factory
 * builds the adapters for each row, and the port lister reads the serial device map afresh on each
 * call.
 */
#include "board/station_workers.h"

#include "board/port_scan.h"
#include "comm/CommDownload.h"
#include "comm/VCommDownload.h"

namespace zor {
namespace {

class StationBootWorker final : public BootWorker {
 public:
  // The sink and operator are passed as pointers that are never null here, so the worker's own
  // null checks on the operator never skip a message.
  StationBootWorker(WorkerEventSink& sink, OperatorInterface& op) : worker_(&sink, &op) {}
  // Answers with the wrapped worker's address rather than the adapter's own.
  const void* eventSource() const override { return &worker_; }
  int OpenPort(const std::string& portName, std::shared_ptr<const JobContext> job) override {
    return worker_.OpenPort(portName, std::move(job));
  }
  void Stop() override { worker_.Stop(); }
  bool IsIdle() const override { return worker_.IsIdle(); }
  uint64_t BytesSent() const override { return worker_.BytesSent(); }

 private:
  CCommDownload worker_;
};

class StationModemWorker final : public ModemWorker {
 public:
  StationModemWorker(WorkerEventSink& sink, OperatorInterface& op) : worker_(&sink, &op) {}
  const void* eventSource() const override { return &worker_; }
  int Start(const std::string& portName, std::shared_ptr<const JobContext> job) override {
    return worker_.Start(portName, std::move(job));
  }
  int Probe(const std::string& portName, const JobContext& job) override {
    return worker_.Probe(portName, job);
  }
  void Stop() override { worker_.Stop(); }
  bool IsIdle() const override { return worker_.IsIdle(); }
  bool Alive() const override { return worker_.Alive(); }
  uint64_t BytesSent() const override { return worker_.BytesSent(); }
  std::string FailureText() const override { return worker_.FailureText(); }
  std::string WritingText() const override { return worker_.WritingText(); }
  void ResetFailureText() override { worker_.ResetFailureText(); }
  std::string PortName() const override { return worker_.PortName(); }
  void setNvKeeper(std::unique_ptr<NvKeeper> keeper) override {
    worker_.setNvKeeper(std::move(keeper));
  }

 private:
  CVCommDownload worker_;
};

class StationWorkerFactory final : public WorkerFactory {
 public:
  std::unique_ptr<BootWorker> makeBootWorker(WorkerEventSink& sink,
                                             OperatorInterface& op) const override {
    return std::make_unique<StationBootWorker>(sink, op);
  }
  std::unique_ptr<ModemWorker> makeModemWorker(WorkerEventSink& sink,
                                               OperatorInterface& op) const override {
    return std::make_unique<StationModemWorker>(sink, op);
  }
};

}  // namespace

const WorkerFactory& stationWorkers() {
  // A function-local static is built once on the first call, under the language's thread-safe
  // initialisation, and every caller shares it for the program's life.
  static const StationWorkerFactory factory;
  return factory;
}

PortLister stationPorts() {
  // Calls listPhonePorts without its flag, so whether the map could be read is not passed on.
  return [] { return listPhonePorts(); };
}

}  // namespace zor
