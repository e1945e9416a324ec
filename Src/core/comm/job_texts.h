#pragma once
// The texts a modem job leaves for the board to show in its row: why the
// job failed, and what the phone is doing while the PC waits. Written by
// the job on the worker's thread, read by the board on its own.
#include <mutex>
#include <string>

namespace zor {

inline constexpr const char* kDefaultFailureText = "Error!!!";
inline constexpr const char* kWritingFlashText = "Writing the flash";
inline constexpr const char* kScanningFlashText = "Scanning the flash";
// A phone that does not name its boot port, whether asked by a job or a probe.
inline constexpr const char* kGetComFailedText = "GetCom cmd failed!Please look over log!";

class JobTexts {
 public:
  std::string failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
  }
  std::string writing() const {
    std::lock_guard lock(mutex_);
    return writing_;
  }
  void setFailure(std::string text) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(text);
  }
  void setWriting(std::string text) {
    std::lock_guard lock(mutex_);
    writing_ = std::move(text);
  }

 private:
  mutable std::mutex mutex_;
  std::string failure_ = kDefaultFailureText;
  std::string writing_ = kWritingFlashText;
};

}  // namespace zor
