#pragma once
// The loader's error trace file "ModLoaderErrorTrace<pid>.txt" in $ZOR_HOME,
// or beside the loader when that is not set, and the popup flag that decides whether a message is
// also shown. Every message of the loader goes through report(): the file always gets it, the box
// only when popups are on.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "message_box.h"

namespace zor::modloader {

class ErrorTrace {
 public:
  // Entries written before the first session go to `path` as well.
  explicit ErrorTrace(std::string path) : path_(std::move(path)) {}

  // Starts a session in `path`: the banner without text.
  void startSession(std::string path);

  // "<date> -> ModLoader Function name : <step>\nMessage <message>\n\n"
  void write(const char* step, const std::string& message);

  void report(const char* step, const char* title, MessageIcon icon, const std::string& message);

  // 1 = on, 0 = off, other = leave; returns the resulting state.
  uint8_t setPopup(uint8_t mode);
  bool popupOn() const { return popup_.load(); }

  std::string path() const;

 private:
  mutable std::mutex mutex_;
  std::string path_;
  std::atomic<bool> popup_{false};
};

}  // namespace zor::modloader
