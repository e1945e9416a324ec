/*
 * Writes a banner to a trace file on start, one line per write call while the trace is on, and an
 * optional closing text on stop; the mutex orders these against changes of the path.
 */
#include "function_trace.h"

#include "text_format.h"
#include "trace_text.h"

namespace zor::modloader {

void FunctionTrace::start(std::string path, const char* text) {
  std::lock_guard lock(mutex_);
  path_ = std::move(path);
  appendToFile(path_, sessionBanner(text));
  on_.store(true);
}

void FunctionTrace::stop(const char* text) {
  std::lock_guard lock(mutex_);
  // The flag is cleared under the lock, so any write that takes the lock afterwards appends
  // nothing.
  on_.store(false);
  if (text != nullptr) {
    appendToFile(path_, textf("\n\n\n%s\n%s\n%s\n\n", kStarLine, text, kStarLine));
  }
}

void FunctionTrace::write(const char* module, const char* function) {
  const std::string entry =
      textf("%s -> ModueName: %s    Function name : %s\n", dateText().c_str(),
            module != nullptr ? module : "", function != nullptr ? function : "");
  std::lock_guard lock(mutex_);
  if (on_.load()) appendToFile(path_, entry);
}

}  // namespace zor::modloader
