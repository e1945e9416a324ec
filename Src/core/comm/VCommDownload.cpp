#include "comm/VCommDownload.h"

#include <cerrno>

#include "comm/modem_job.h"
#include "comm/worker_texts.h"
#include "log/run_log.h"

namespace zor {

CVCommDownload::CVCommDownload(WorkerEventSink* sink, OperatorInterface* op)
    : operator_(op),
      nvKeeper_(std::make_unique<NoNvKeeper>()),
      session_(
          comm_, [this] { return worker_.running(); },
          [this](uint8_t portByte) { worker_.emit(kEventPhoneOnUsb, portByte); }),
      worker_(this, sink, kUnitVCommDownload, [this] { runJob(); }) {}

void CVCommDownload::setNvKeeper(std::unique_ptr<NvKeeper> keeper) {
  nvKeeper_ = keeper ? std::move(keeper) : std::make_unique<NoNvKeeper>();
}

int CVCommDownload::Start(const std::string& portName, std::shared_ptr<const JobContext> job) {
  // A worker whose thread could not be created never runs a job.
  if (!worker_.alive()) return 0;
  if (!IsIdle()) {
    ZOR_LOG(kUnitVCommDownload, kLogError, "Start on %s refused: a job still runs on %s.",
            portName.c_str(), portName_.c_str());
    return 0;
  }
  portName_ = portName;
  job_ = std::move(job);
  const std::string path = job_ && job_->image ? job_->image->path : std::string();
  if (!worker_.openImage(path)) {
    const std::string text = fileErrorText(path, errno);
    ZOR_LOG(kUnitVCommDownload, kLogFatal, "%s", text.c_str());
    if (operator_ != nullptr)
      operator_->showMessage(text, MessageButtons::kOk, MessageIcon::kError);
    job_.reset();
    worker_.emit(kEventStartFailed);
    return 0;
  }
  worker_.startJob();
  PortWorker::settle();
  return 1;
}

int CVCommDownload::Probe(const std::string& portName, const JobContext& job) {
  // The channel belongs to the job while one runs; a worker without a
  // thread takes no phone.
  if (!IsIdle() || !worker_.alive()) return 0;
  // Remembered so that a port byte answered here hands over the right port.
  portName_ = portName;
  worker_.beginProbe();
  if (!comm_.openPort(portName)) {
    worker_.endProbe();
    return 0;
  }
  session_.setReadTimeout(timeouts_.frameAnswerMs);
  int ok = 1;
  if (job.options.downloadMode == kModeUsbUsb && !session_.sendShortCommand(modem::kCmdGetCom)) {
    texts_.setFailure(kGetComFailedText);
    ok = 0;
  }
  worker_.endProbe();
  comm_.Close();
  return ok;
}

void CVCommDownload::runJob() {
  ModemJob::Step step = ModemJob::Step::kFailed;
  if (job_ && job_->image) {
    const ModemJobParts parts{comm_,     session_,  worker_, worker_.image(), texts_, *nvKeeper_,
                              timeouts_, operator_, this};
    step = ModemJob(parts, *job_, portName_).run();
  }
  // A stopped job ends silently.
  if (step == ModemJob::Step::kFailed && worker_.running()) worker_.emit(kEventFailed);
  comm_.Close();
  job_.reset();
}

}  // namespace zor
