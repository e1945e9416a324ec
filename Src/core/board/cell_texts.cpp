/*
 * Turns one row's state into the strings, numbers and colours of its cells at each drawing.
 * describeRow fills every cell, taking the COM text from comCellText and the status from
 * statusText, and adds status dots from a DotCounter that the caller keeps per row between
 * drawings. The modem worker's failure and writing texts come from the caller, not from the row.
 */
#include "board/cell_texts.h"

#include <cstdio>

namespace zor {

std::string comCellText(const RowState& row) {
  std::string text = row.portName;
  if (!row.virtualPortName.empty()) {
    // A row with only a virtual port shows "(V)COM12"; a row with both shows "COM5-(V)COM12".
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
    case RowStatus::kPortUnavailable:
      text = "The COM is disabled.";
      break;
    case RowStatus::kWaitingForPhone:
      text = "Checking the phone";
      advance = true;
      break;
    case RowStatus::kPhoneAnswered:
      text = "Checked the phone.";
      break;
    case RowStatus::kSwitchingToUsb:
      text = "COM switching to USB(20s)";
      advance = true;
      break;
    case RowStatus::kOnUsb:
      text = "COM switched to USB.";
      break;
    case RowStatus::kErasing:
      text = row.modemSide() ? "CP erasing flash" : "Erasing the flash";
      advance = true;
      break;
    case RowStatus::kErased:
      text = "Erased the flash.";
      break;
    case RowStatus::kDownloading:
      // The + binds to the second literal only, so the row's label is appended only on the
      // non-modem side.
      text = row.modemSide() ? "CP downloading application" : "Downloading the image" + row.label;
      advance = true;
      break;
    case RowStatus::kWriting:
      if (!row.modemSide()) {
        text = texts.writingText;
      } else {
        // On the modem side the text depends on whether the image's platform code is non-zero.
        text = imagePlatform != 0 ? "Wait for CP enter forcedly download" : "CP erasing flash";
      }
      advance = true;
      break;
    case RowStatus::kDone:
      text = "Downloaded the image.";
      break;
    case RowStatus::kFailed:
      text = texts.failureText;
      break;
    case RowStatus::kIdle:
      break;
  }
  if (advancesDots != nullptr) *advancesDots = advance;
  return text;
}

namespace {

Rgb barColour(const RowState& row) {
  if (row.inJob()) return kBarBlue;
  if (row.status == RowStatus::kDone) return kGreen;
  if (row.status == RowStatus::kFailed) return kRed;
  // A row outside a job shows the colour of its last result while it is idle or waiting for its
  // next phone; any other status leaves the bar white.
  if (row.status == RowStatus::kIdle || row.status == RowStatus::kWaitingForPhone) {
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
  cells.iconIndex = statusIndex(row.status);
  cells.percent = row.percent() > 100 ? 100 : row.percent();
  cells.progressText = std::to_string(row.percent()) + "%";
  cells.barColour = barColour(row);

  char time[32];
  // A negative elapsed time shows as 00:00:00, and 3725 seconds shows as 01:02:05.
  const int seconds = row.elapsed < 0 ? 0 : row.elapsed;
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  cells.time = time;

  bool advance = false;
  cells.status = statusText(row, texts, imagePlatform, &advance);
  if (dots != nullptr) {
    // Each advancing drawing steps the counter -1, 0, 1, 2, 3, so the text shows no dot, then one,
    // two and three; the counter then returns to -1 and the cycle restarts. A non-advancing status
    // drops it to -1, so the next waiting phase starts without dots.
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
  cells.greyed = row.status == RowStatus::kPortUnavailable;
  return cells;
}

}  // namespace zor
