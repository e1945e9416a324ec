/*
 * Appends loader error entries and session banners to one trace file under a mutex, and shows a
 * message box before the file entry when the popup flag is on.
 */
#include "error_trace.h"

#include "text_format.h"
#include "trace_text.h"

namespace zor::modloader {

void ErrorTrace::startSession(std::string path) {
  std::lock_guard lock(mutex_);
  path_ = std::move(path);
  appendToFile(path_, sessionBanner(nullptr));
}

void ErrorTrace::write(const char* step, const std::string& message) {
  // The entry, date included, is formatted before the lock is taken, so the mutex is held only for
  // the append.
  const std::string entry = textf("%s -> ModLoader Function name : %s\nMessage %s\n\n",
                                  dateText().c_str(), step, message.c_str());
  std::lock_guard lock(mutex_);
  appendToFile(path_, entry);
}

void ErrorTrace::report(const char* step, const char* title, MessageIcon icon,
                        const std::string& message) {
  if (popupOn()) showMessageBox(title, icon, message);
  write(step, message);
}

uint8_t ErrorTrace::setPopup(uint8_t mode) {
  // Any other mode, such as 5, leaves the flag as it is and only reports the current state.
  if (mode == 0 || mode == 1) popup_.store(mode == 1);
  return popupOn() ? 1 : 0;
}

std::string ErrorTrace::path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

}  // namespace zor::modloader
