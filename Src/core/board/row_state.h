#pragma once
// The state of one row of the download board, changed only on the board's
// thread from the workers' events, and the phases a row goes through.
#include <cstdint>
#include <ostream>
#include <string>

namespace zor {

// The phases of a row, in the order of a job. Their numbers are the indices
// of the status icons, so the order is fixed.
enum class RowStatus : uint8_t {
  kIdle = 0,
  kPortUnavailable = 1,  // "The COM is disabled."
  kWaitingForPhone = 2,
  kPhoneAnswered = 3,
  kSwitchingToUsb = 4,
  kOnUsb = 5,
  kErasing = 6,
  kErased = 7,
  kDownloading = 8,
  kWriting = 9,
  kDone = 10,
  kFailed = 11,
};
inline constexpr int kRowStatusCount = 12;

// The short names the rest of the station uses for the phases.
inline constexpr RowStatus kStatusIdle = RowStatus::kIdle;
inline constexpr RowStatus kStatusPortUnavailable = RowStatus::kPortUnavailable;
inline constexpr RowStatus kStatusWaitingForPhone = RowStatus::kWaitingForPhone;
inline constexpr RowStatus kStatusPhoneAnswered = RowStatus::kPhoneAnswered;
inline constexpr RowStatus kStatusSwitchingToUsb = RowStatus::kSwitchingToUsb;
inline constexpr RowStatus kStatusOnUsb = RowStatus::kOnUsb;
inline constexpr RowStatus kStatusErasing = RowStatus::kErasing;
inline constexpr RowStatus kStatusErased = RowStatus::kErased;
inline constexpr RowStatus kStatusDownloading = RowStatus::kDownloading;
inline constexpr RowStatus kStatusWriting = RowStatus::kWriting;
inline constexpr RowStatus kStatusDone = RowStatus::kDone;
inline constexpr RowStatus kStatusFailed = RowStatus::kFailed;

constexpr int statusIndex(RowStatus status) {
  return static_cast<int>(status);
}
// The icon index a drawing layer holds compares with the phase it shows.
constexpr bool operator==(RowStatus status, int index) {
  return statusIndex(status) == index;
}
inline std::ostream& operator<<(std::ostream& out, RowStatus status) {
  return out << statusIndex(status);
}

enum RowResult : int { kResultNone = 0, kResultSuccess = 1, kResultFailure = -1 };

// High byte of the progress word: the modem (CP) side is downloading.
inline constexpr uint16_t kModemSideProgress = 0xFF00;

struct RowState {
  RowStatus status = RowStatus::kIdle;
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
    return status == RowStatus::kPhoneAnswered || status == RowStatus::kSwitchingToUsb ||
           status == RowStatus::kErasing || status == RowStatus::kDownloading ||
           status == RowStatus::kWriting;
  }
  // From the phone's first answer to the end of its image: the bar is blue.
  bool inJob() const {
    return status >= RowStatus::kPhoneAnswered && status <= RowStatus::kWriting;
  }
  // Back to a blank row; the port name stays.
  void reset() {
    virtualPortName.clear();
    status = RowStatus::kIdle;
    progress = 0;
    elapsed = 0;
    label.clear();
    result = kResultNone;
  }
};

}  // namespace zor
