#pragma once
// What the download board uses of its workers and of the machine's ports,
// so that its rules run the same against the station's real workers and
// against in-memory ones. A worker reports through the event sink it was
// made with, naming itself by eventSource().
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/nv_keeper.h"
#include "operator/operator_interface.h"
#include "worker/job_context.h"
#include "worker/worker_event.h"

namespace zor {

// The serial boot worker of a slot: sends the boot part over a boot port.
class BootWorker {
 public:
  virtual ~BootWorker() = default;
  // The sender its events carry.
  virtual const void* eventSource() const = 0;
  // Opens `portName` and starts the boot part on it; may ask the operator
  // (on the caller's thread) when the port cannot be opened. 1 when started.
  virtual int OpenPort(const std::string& portName, std::shared_ptr<const JobContext> job) = 0;
  virtual void Stop() = 0;
  virtual bool IsIdle() const = 0;
  virtual uint64_t BytesSent() const = 0;
};

// The modem worker of a slot: everything on a phone's USB port.
class ModemWorker {
 public:
  virtual ~ModemWorker() = default;
  virtual const void* eventSource() const = 0;
  virtual int Start(const std::string& portName, std::shared_ptr<const JobContext> job) = 0;
  // Whether the phone on `portName` runs its USB loader; a port byte it
  // answers goes out as event 5 before Probe returns.
  virtual int Probe(const std::string& portName, const JobContext& job) = 0;
  virtual void Stop() = 0;
  virtual bool IsIdle() const = 0;
  virtual bool Alive() const = 0;
  virtual uint64_t BytesSent() const = 0;
  virtual std::string FailureText() const = 0;
  virtual std::string WritingText() const = 0;
  virtual void ResetFailureText() = 0;
  virtual std::string PortName() const = 0;
  // Before any job: who keeps a NXP5209 phone's NV data across its download.
  virtual void setNvKeeper(std::unique_ptr<NvKeeper> keeper) = 0;
};

// Makes the two workers of each slot, in slot order, boot worker first.
class WorkerFactory {
 public:
  virtual ~WorkerFactory() = default;
  virtual std::unique_ptr<BootWorker> makeBootWorker(WorkerEventSink& sink,
                                                     OperatorInterface& op) const = 0;
  virtual std::unique_ptr<ModemWorker> makeModemWorker(WorkerEventSink& sink,
                                                       OperatorInterface& op) const = 0;
};

// The phones' USB ports present now, in the order they are offered.
using PortLister = std::function<std::vector<std::string>()>;

}  // namespace zor
