#pragma once
// Which phase a worker event puts the row of its worker in. Events that name
// no phase leave the row's status alone: event 5 moves the row the phone is
// handed over to (to "COM switched to USB."), event 12 only names the part.
#include <cstdint>
#include <optional>

#include "board/row_state.h"
#include "worker/worker_event.h"

namespace zor {

constexpr std::optional<RowStatus> statusAfterEvent(uint16_t code) {
  switch (code) {
    case kEventStartFailed:
      return RowStatus::kIdle;
    case kEventPortUnavailable:
      return RowStatus::kPortUnavailable;
    case kEventStarted:
      return RowStatus::kWaitingForPhone;
    case kEventPhoneAnswered:
      return RowStatus::kPhoneAnswered;
    case kEventBootDone:
      return RowStatus::kSwitchingToUsb;
    case kEventErasing:
      return RowStatus::kErasing;
    case kEventErased:
      return RowStatus::kErased;
    case kEventProgress:
      return RowStatus::kDownloading;
    case kEventWriting:
      return RowStatus::kWriting;
    case kEventImageComplete:
      return RowStatus::kDone;
    case kEventFailed:
      return RowStatus::kFailed;
    default:
      return std::nullopt;
  }
}

}  // namespace zor
