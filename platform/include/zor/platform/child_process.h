#pragma once
// A helper program that runs beside the caller and reads what the caller
// sends it on its standard input: a window kept out of the caller's process,
// so that the caller never loads the window's libraries.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zor/platform/deadline.h"
#include "zor/platform/process.h"

namespace zor::platform {

// One child at a time. Not thread-safe: the owner serialises its calls.
// Destroying a started child ends its input and waits briefly for it, then
// kills it, so no child outlives its owner and none is left a zombie.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `program` (a path) with `arguments` (argv[1...]); its standard
  // input is a connection that this object writes, its standard output and
  // error are the caller's. False when it cannot start (`startError` tells
  // the system error) or a child is already running.
  bool start(const std::string& program, const std::vector<std::string>& arguments);
  int startError() const { return startError_; }

  // Sends `bytes` whole, waiting for room in the child's input until
  // `deadline`. False when the child has ended, has closed its input or did
  // not take the bytes in time: the connection is then closed and every
  // further send fails at once. Never raises SIGPIPE.
  bool send(std::string_view bytes, Deadline deadline);

  // True while started and the input is open.
  bool connected() const { return connection_ >= 0; }
  // True while the child has not ended; one that has is reaped here, and
  // `finish` then gives its result at once.
  bool running();

  // Ends the child's input and waits for it to end until `deadline`; a child
  // still running then is killed. The result of a child never started says
  // started = false.
  ProcessRun finish(Deadline deadline);

 private:
  void closeConnection();

  int pid_ = -1;
  int connection_ = -1;
  int startError_ = 0;
  std::optional<ProcessRun> ended_;  // the result of a child reaped by running()
};

}  // namespace zor::platform
