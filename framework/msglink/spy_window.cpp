#include "spy_window.h"

#include <cstring>
#include <memory>
#include <utility>

#include "zor/platform/dynlib.h"
#include "zor/platform/system.h"

namespace zor::msglink {
namespace {

// The receive thread holds the spy lock while it sends: a window that takes
// no lines for this long is given up rather than let it stall reception.
constexpr int64_t kLinesWaitMs = 250;
// A window program gets this long to end by itself before it is killed.
constexpr int64_t kEndingMs = 2000;

bool displayPresent() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (!platform::environmentValue(name).value_or("").empty()) return true;
  return false;
}

// $ZOR_SPY_WINDOW_PROGRAM, else msglinkspy beside msglink.so.
std::string windowProgram() {
  if (auto chosen = platform::environmentValue("ZOR_SPY_WINDOW_PROGRAM");
      chosen && !chosen->empty())
    return *chosen;
  std::string path = platform::moduleFileContaining(reinterpret_cast<const void*>(&windowProgram));
  return path.substr(0, path.find_last_of('/') + 1) + "msglinkspy";
}

void endWindow(std::unique_ptr<platform::ChildProcess> window) {
  if (window != nullptr) window->finish(platform::Deadline::afterMs(kEndingMs));
}

}  // namespace

void spyWindowStart(Context& context) {
  if (!displayPresent()) return;
  std::string port;
  {
    std::lock_guard fifo(context.fifoLock);
    port.assign(context.config.a_PortName,
                ::strnlen(context.config.a_PortName, sizeof context.config.a_PortName));
  }
  std::unique_ptr<platform::ChildProcess> ended;
  {
    std::lock_guard spy(context.spyLock);
    // A window closed by its user is replaced, as a stopped one would be.
    if (context.spyWindow != nullptr && context.spyWindow->connected() &&
        context.spyWindow->running())
      return;
    ended = std::move(context.spyWindow);
    auto window = std::make_unique<platform::ChildProcess>();
    if (window->start(windowProgram(), {port})) context.spyWindow = std::move(window);
  }
  endWindow(std::move(ended));
}

void spyWindowAdd(Context& context, const std::vector<std::string>& lines) {
  if (context.spyWindow == nullptr || lines.empty()) return;
  std::string text;
  for (const auto& line : lines) text.append(line).push_back('\n');
  // A window closed with "EXIT" no longer reads; it is reaped when the spy
  // window stops or starts again.
  context.spyWindow->send(text, platform::Deadline::afterMs(kLinesWaitMs));
}

void spyWindowStop(Context& context) {
  std::unique_ptr<platform::ChildProcess> window;
  {
    std::lock_guard spy(context.spyLock);
    window = std::move(context.spyWindow);
  }
  endWindow(std::move(window));
}

}  // namespace zor::msglink
