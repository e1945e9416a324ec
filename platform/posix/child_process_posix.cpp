#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "child_support.h"
#include "zor/platform/child_process.h"

extern char** environ;

namespace zor::platform {
namespace {

// How long a child that is being destroyed gets to end by itself.
constexpr auto kEndingGrace = std::chrono::milliseconds(2000);

}  // namespace

ChildProcess::~ChildProcess() {
  if (pid_ > 0) finish(Deadline::after(kEndingGrace));
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& arguments) {
  if (pid_ > 0) return false;
  ended_.reset();
  int ends[2];
  // A stream socket rather than a pipe: send() can refuse SIGPIPE per call,
  // where a pipe would need the process-wide signal disposition changed.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    startError_ = errno;
    return false;
  }
  std::vector<char*> argv = detail::argumentVector(program, arguments);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the copy, so only standard input reaches
  // the child; both original ends close at exec.
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  if (error != 0) {
    ::close(ends[0]);
    startError_ = error;
    return false;
  }
  ::shutdown(ends[0], SHUT_RD);
  pid_ = pid;
  connection_ = ends[0];
  startError_ = 0;
  return true;
}

bool ChildProcess::send(std::string_view bytes, Deadline deadline) {
  while (!bytes.empty() && connection_ >= 0) {
    const ssize_t sent =
        ::send(connection_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd room{connection_, POLLOUT, 0};
      const int ready = ::poll(&room, 1, deadline.remainingPollMs());
      if (ready > 0 || (ready < 0 && errno == EINTR)) continue;
    }
    // Ended, closed its input, or too slow to take what it is sent: a child
    // that holds its input up would otherwise hold the sender up too.
    closeConnection();
  }
  return bytes.empty() && connection_ >= 0;
}

bool ChildProcess::running() {
  if (pid_ <= 0) return false;
  ended_ = detail::reapIfEnded(pid_);
  if (ended_) pid_ = -1;
  return pid_ > 0;
}

ProcessRun ChildProcess::finish(Deadline deadline) {
  closeConnection();
  if (pid_ <= 0) return std::exchange(ended_, std::nullopt).value_or(ProcessRun{});
  const ProcessRun run = detail::awaitChild(pid_, deadline);
  pid_ = -1;
  return run;
}

void ChildProcess::closeConnection() {
  if (connection_ < 0) return;
  ::close(connection_);
  connection_ = -1;
}

}  // namespace zor::platform
