/*
 * Binds the optional progress library "uiprogress.so" from a given directory and forwards start,
 * set and end calls to it. A call whose function could not be bound does nothing, so a start runs
 * without any display.
 */
#include "progress_display.h"

namespace zor::modloader {

void ProgressDisplay::load(const std::string& directory) {
  // Clears the earlier bindings, so a failed load leaves all three calls as no-ops.
  unload();
  if (!library_.load(directory + "/uiprogress.so")) return;
  start_ = library_.function<StartFn>("uig7_00StartProgress");
  if (library_.isLoaded()) set_ = library_.function<SetFn>("uig7_01SetProgress");
  if (library_.isLoaded()) end_ = library_.function<EndFn>("uig7_02EndProgress");
}

void ProgressDisplay::unload() {
  start_ = nullptr;
  set_ = nullptr;
  end_ = nullptr;
  library_.unload();
}

void ProgressDisplay::start(const char* caption) {
  if (start_ != nullptr) start_(0, caption);
}

void ProgressDisplay::set(int32_t percent) {
  if (set_ != nullptr) set_(percent);
}

void ProgressDisplay::end() {
  if (end_ != nullptr) end_();
}

}  // namespace zor::modloader
