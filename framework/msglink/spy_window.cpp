#include "spy_window.h"

#include <algorithm>
#include <mutex>

#include "zor/platform/dynlib.h"
#include "zor/platform/system.h"

namespace zor::msglink {
namespace {

using OpenFn = void* (*)(const char* portName);
using AddLinesFn = void (*)(void* window, const char* const* lines, int count);
using CloseFn = void (*)(void* window);
using ShutdownFn = void (*)();

// The window plugin beside msglink.so, loaded on first use only where a
// display exists; without one (or without the plugin) window mode shows
// nothing and the spy file is the record.
struct WindowPlugin {
  platform::DynamicLibrary library;
  OpenFn open = nullptr;
  AddLinesFn addLines = nullptr;
  CloseFn close = nullptr;
  ShutdownFn shutdown = nullptr;
};

bool displayPresent() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (!platform::environmentValue(name).value_or("").empty()) return true;
  return false;
}

std::once_flag pluginOnce;
// Loaded once and never unloaded: the plugin brings Qt into the process, and
// unloading Qt from a static destructor while the process ends tears Qt
// down out of its own order (it has its own exit-time clean-up).
WindowPlugin& plugin = *new WindowPlugin;

const WindowPlugin* windowPlugin() {
  std::call_once(pluginOnce, [] {
    if (!displayPresent()) return;
    std::string path = platform::moduleFileContaining(reinterpret_cast<const void*>(&windowPlugin));
    path = path.substr(0, path.find_last_of('/') + 1) + "msglinkspy.so";
    if (!plugin.library.load(path)) return;
    plugin.open = plugin.library.function<OpenFn>("SpyWindowOpen");
    plugin.addLines = plugin.library.function<AddLinesFn>("SpyWindowAddLines");
    plugin.close = plugin.library.function<CloseFn>("SpyWindowClose");
    plugin.shutdown = plugin.library.function<ShutdownFn>("SpyWindowShutdown");
  });
  return plugin.open != nullptr && plugin.addLines != nullptr && plugin.close != nullptr ? &plugin
                                                                                         : nullptr;
}

}  // namespace

void spyWindowStart(Context& context) {
  const WindowPlugin* plugin = windowPlugin();
  if (plugin == nullptr) return;
  char port[sizeof context.config.a_PortName + 1] = {};
  {
    std::lock_guard fifo(context.fifoLock);
    std::copy_n(context.config.a_PortName, sizeof context.config.a_PortName, port);
  }
  {
    std::lock_guard spy(context.spyLock);
    if (context.spyWindow != nullptr) return;
  }
  // Opening waits for the GUI thread: never with the spy lock held, which
  // that thread may want for a block it sends itself.
  void* window = plugin->open(port);
  std::lock_guard spy(context.spyLock);
  if (context.spyWindow == nullptr)
    context.spyWindow = window;
  else
    plugin->close(window);
}

// Called with the spy lock held.
void spyWindowAdd(Context& context, const std::vector<std::string>& lines) {
  if (context.spyWindow == nullptr) return;
  const WindowPlugin* plugin = windowPlugin();
  if (plugin == nullptr) return;
  std::vector<const char*> texts;
  for (const auto& line : lines) texts.push_back(line.c_str());
  plugin->addLines(context.spyWindow, texts.data(), static_cast<int>(texts.size()));
}

void spyWindowStop(Context& context) {
  void* window = nullptr;
  {
    std::lock_guard spy(context.spyLock);
    std::swap(window, context.spyWindow);
  }
  // Only a window that was opened needs the plugin.
  if (window != nullptr) windowPlugin()->close(window);
}

void spyWindowShutdown() {
  // Only a plugin that was loaded has anything to end.
  if (plugin.library.isLoaded() && plugin.shutdown != nullptr) plugin.shutdown();
}

}  // namespace zor::msglink
