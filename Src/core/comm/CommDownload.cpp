#include "comm/CommDownload.h"

#include <cerrno>

#include "comm/boot_job.h"
#include "comm/worker_texts.h"
#include "log/run_log.h"
#include "worker/port_byte.h"
#include "zor/platform/device_map.h"
#include "zor/platform/port_users.h"

namespace zor {
namespace {

// Why a port that exists cannot be opened, in the operator's words.
std::string openFailureReason(int error, const std::string& portName) {
  if (error == ENOTTY) return "not a serial device";
  if (error == EACCES) {
    const std::string path = platform::lookupPort(portName).value_or(std::string());
    if (std::string advice = platform::permissionAdvice(path); !advice.empty()) return advice;
  }
  return platform::errorText(error);
}

}  // namespace

CCommDownload::CCommDownload(WorkerEventSink* sink, OperatorInterface* op)
    : operator_(op),
      session_(comm_, [this] { return worker_.running(); }),
      worker_(this, sink, kUnitCommDownload, [this] { runJob(); }) {}

void CCommDownload::runJob() {
  if (job_ && job_->image) {
    BootJob(session_, worker_, worker_.image()).run(*job_->image, portByte_);
  } else if (worker_.running()) {
    worker_.emit(kEventFailed);
  }
  comm_.Close();
}

bool CCommDownload::openChannel(const std::string& portName) {
  while (!comm_.Open(portName, CComm::kWorkerBaudRate, CComm::kWorkerQueueBytes,
                     CComm::kWorkerQueueBytes)) {
    const bool absent = comm_.lastError() == platform::kErrorFileNotFound;
    if (!absent && operator_ != nullptr) {
      operator_->noteReason(openFailureReason(comm_.lastError(), portName));
    }
    if (absent || operator_ == nullptr ||
        operator_->showMessage(formatMessage("Can't open %s!\t", portName),
                               MessageButtons::kRetryCancel,
                               MessageIcon::kWarning) != MessageAnswer::kRetry) {
      worker_.emit(kEventPortUnavailable);
      return false;
    }
  }
  return true;
}

int CCommDownload::OpenPort(const std::string& portName, std::shared_ptr<const JobContext> job) {
  // The channel and the file belong to a job still finishing.
  if (!IsIdle()) return 0;
  // A worker whose thread could not be created never runs: its row cannot
  // use the port.
  if (!worker_.alive()) {
    worker_.emit(kEventPortUnavailable);
    return 0;
  }
  if (!openChannel(portName)) return 0;
  job_ = std::move(job);
  const std::string imagePath = job_ && job_->image ? job_->image->path : std::string();
  if (!worker_.openImage(imagePath)) {
    const std::string text = fileErrorText(imagePath, errno);
    ZOR_LOG(kUnitCommDownload, kLogFatal, "%s", text.c_str());
    if (operator_ != nullptr) {
      operator_->showMessage(text, MessageButtons::kOk, MessageIcon::kError);
    }
    comm_.Close();
    return 0;
  }
  // The port byte is set before the thread runs, which reads it.
  portByte_ = portByteOf(portName);
  worker_.startJob();
  worker_.emit(kEventStarted);
  PortWorker::settle();
  return 1;
}

}  // namespace zor
