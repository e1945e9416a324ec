#include "board/cell_texts.h"

#include <cstdio>

namespace zor {

std::string comCellText(const RowState& row) {
  std::string text = row.portName;
  if (!row.virtualPortName.empty()) {
    text += row.portName.empty() ? "(V)" : "-(V)";
    text += row.virtualPortName;
  }
  return text;
}

std::string statusText(const RowState& row, const ModemWorkerTexts& texts, int imagePlatform,
                       bool* advancesDots) {
  bool advance = false;
  std::string text;
  switch (row.status) {
    case kStatusPortUnavailable:
      text = "The COM is disabled.";
      break;
    case kStatusWaitingForPhone:
      text = "Checking the phone";
      advance = true;
      break;
    case kStatusPhoneAnswered:
      text = "Checked the phone.";
      break;
    case kStatusSwitchingToUsb:
      text = "COM switching to USB(20s)";
      advance = true;
      break;
    case kStatusOnUsb:
      text = "COM switched to USB.";
      break;
    case kStatusErasing:
      text = row.modemSide() ? "CP erasing flash" : "Erasing the flash";
      advance = true;
      break;
    case kStatusErased:
      text = "Erased the flash.";
      break;
    case kStatusDownloading:
      text = row.modemSide() ? "CP downloading application" : "Downloading the image" + row.label;
      advance = true;
      break;
    case kStatusWriting:
      if (!row.modemSide()) {
        text = texts.writingText;
      } else {
        text = imagePlatform != 0 ? "Wait for CP enter forcedly download" : "CP erasing flash";
      }
      advance = true;
      break;
    case kStatusDone:
      text = "Downloaded the image.";
      break;
    case kStatusFailed:
      text = texts.failureText;
      break;
    default:
      break;
  }
  if (advancesDots != nullptr) *advancesDots = advance;
  return text;
}

namespace {

Rgb barColour(const RowState& row) {
  if (row.status >= kStatusPhoneAnswered && row.status <= kStatusWriting) return kBarBlue;
  if (row.status == kStatusDone) return kGreen;
  if (row.status == kStatusFailed) return kRed;
  if (row.status == kStatusIdle || row.status == kStatusWaitingForPhone) {
    if (row.result == kResultSuccess) return kGreen;
    if (row.result == kResultFailure) return kRed;
  }
  return kWhite;
}

}  // namespace

RowCells describeRow(int index, const RowState& row, const ModemWorkerTexts& texts,
                     int imagePlatform, DotCounter* dots) {
  RowCells cells;
  cells.number = std::to_string(index + 1);
  cells.com = comCellText(row);
  cells.iconIndex = row.status >= 0 && row.status <= kStatusFailed ? row.status : 0;
  cells.percent = row.percent() > 100 ? 100 : row.percent();
  cells.progressText = std::to_string(row.percent()) + "%";
  cells.barColour = barColour(row);

  char time[32];
  const int seconds = row.elapsed < 0 ? 0 : row.elapsed;
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  cells.time = time;

  bool advance = false;
  cells.status = statusText(row, texts, imagePlatform, &advance);
  if (dots != nullptr) {
    dots->value = advance ? dots->value + 1 : -1;
    if (dots->value > 0) cells.status.append(static_cast<size_t>(dots->value), '.');
    if (dots->value >= 3) dots->value = -1;
  }

  if (row.result == kResultSuccess) {
    cells.result = "SUCCESS";
    cells.resultColour = kGreen;
  } else if (row.result == kResultFailure) {
    cells.result = "FAIL";
    cells.resultColour = kRed;
  }
  cells.greyed = row.status == kStatusPortUnavailable;
  return cells;
}

}  // namespace zor
