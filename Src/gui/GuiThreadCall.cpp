/*
 * Runs a function on the context object's thread through a queued invocation and blocks the caller
 * on a condition variable. The caller wakes when the function sets its shared Pending flag or when
 * shutdown() is called. One mutex guards both flags.
 */
#include "GuiThreadCall.h"

#include <QMetaObject>
#include <QThread>

namespace zor::gui {

bool GuiThreadCall::run(std::function<void()> fn) {
  if (QThread::currentThread() == context_->thread()) {
    fn();
    return true;
  }
  auto pending = std::make_shared<Pending>();
  {
    std::lock_guard lock(mutex_);
    if (shutdown_) return false;
  }
  QMetaObject::invokeMethod(
      context_,
      [this, pending, fn = std::move(fn)] {
        {
          std::lock_guard lock(mutex_);
          if (shutdown_) return;
        }
        fn();
        {
          std::lock_guard lock(mutex_);
          pending->done = true;
        }
        finished_.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(mutex_);
  // Wakes on either flag, so the result is true only when the function really finished, and false
  // after a shutdown.
  finished_.wait(lock, [&] { return pending->done || shutdown_; });
  return pending->done;
}

void GuiThreadCall::shutdown() {
  {
    std::lock_guard lock(mutex_);
    shutdown_ = true;
  }
  finished_.notify_all();
}

bool GuiThreadCall::isShutdown() const {
  std::lock_guard lock(mutex_);
  return shutdown_;
}

}  // namespace zor::gui
