#pragma once
// The state of one row of the download board, changed only on the board's
// thread from the workers' events, and the codes of its phases.
#include <cstdint>
#include <string>

namespace zor {

enum RowStatus : int {
  kStatusIdle = 0,
  kStatusPortUnavailable = 1,  // "The COM is disabled."
  kStatusWaitingForPhone = 2,
  kStatusPhoneAnswered = 3,
  kStatusSwitchingToUsb = 4,
  kStatusOnUsb = 5,
  kStatusErasing = 6,
  kStatusErased = 7,
  kStatusDownloading = 8,
  kStatusWriting = 9,
  kStatusDone = 10,
  kStatusFailed = 11,
};

enum RowResult : int { kResultNone = 0, kResultSuccess = 1, kResultFailure = -1 };

// High byte of the progress word: the modem (CP) side is downloading.
inline constexpr uint16_t kModemSideProgress = 0xFF00;

struct RowState {
  int status = kStatusIdle;
  uint16_t progress = 0;        // low byte percent, high byte 0xFF on the CP side
  int elapsed = 0;              // seconds spent in active phases
  std::string portName;         // boot or configured port, e.g. "COM5"
  std::string virtualPortName;  // the phone's USB virtual port, e.g. "COM12"
  std::string label;            // part label of the entry being sent
  int result = kResultNone;

  int percent() const { return progress & 0xFF; }
  bool modemSide() const { return (progress >> 8) != 0; }
  // Phases whose time counts.
  bool countsTime() const {
    return status == kStatusPhoneAnswered || status == kStatusSwitchingToUsb ||
           status == kStatusErasing || status == kStatusDownloading || status == kStatusWriting;
  }
  // Back to a blank row; the port name stays.
  void reset() {
    virtualPortName.clear();
    status = kStatusIdle;
    progress = 0;
    elapsed = 0;
    label.clear();
    result = kResultNone;
  }
};

}  // namespace zor
