#pragma once
// Runs a function on the GUI thread for a caller on a worker thread and
// waits for it to finish. Unlike a blocking queued invocation it can be shut
// down: calls still waiting and every later call then return at once without
// running, so a worker that asks the operator something while the window
// goes away (the board joins its workers then) is never left waiting for an
// event loop that no longer turns.
#include <QObject>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace zor::gui {

class GuiThreadCall {
 public:
  // `context` lives on the GUI thread and outlives this object's use.
  explicit GuiThreadCall(QObject* context) : context_(context) {}

  // Runs `fn` on the context's thread and waits for it; at once when called
  // on that thread. False when shut down before `fn` could run. `fn` must
  // own what it touches: after a shutdown the caller returns while a call
  // that already started may still be running.
  bool run(std::function<void()> fn);

  // From now on run() returns false at once; waiting callers are released.
  void shutdown();
  bool isShutdown() const;

 private:
  struct Pending {
    bool done = false;
  };

  QObject* context_;
  mutable std::mutex mutex_;
  std::condition_variable finished_;
  bool shutdown_ = false;
};

}  // namespace zor::gui
