#pragma once
// What the download board shows in each cell of a row, computed from the row
// state at every drawing, so the GUI and zorcli draw the same texts.
#include <cstdint>
#include <string>

#include "board/row_state.h"

namespace zor {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kRowGreyBackground{240, 240, 240};
inline constexpr Rgb kRowGreyText{128, 128, 128};
inline constexpr Rgb kBarBlue{49, 105, 198};
inline constexpr Rgb kGreen{0, 128, 0};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kWhite{255, 255, 255};

// The status animation: waiting phases cycle through no, one, two and three
// dots, one step per drawing. Starts at -1.
struct DotCounter {
  int value = -1;
};

// Texts a row shows that belong to its modem worker.
struct ModemWorkerTexts {
  std::string failureText = "Error!!!";
  std::string writingText = "Writing the flash";
};

struct RowCells {
  std::string number;        // "NO.", from 1
  std::string com;           // "COM5-(V)COM12"
  int iconIndex = 0;         // the status code
  int percent = 0;           // 0-100
  std::string progressText;  // "64%"
  Rgb barColour = kWhite;
  std::string time;    // "00:01:05"
  std::string status;  // with its dots
  std::string result;  // "SUCCESS", "FAIL" or ""
  Rgb resultColour;
  bool greyed = false;  // status 1: whole row grey
};

// The COM cell: port name, "-(V)" or "(V)", virtual port name.
std::string comCellText(const RowState& row);
// The status text without dots, and whether its dots advance.
std::string statusText(const RowState& row, const ModemWorkerTexts& texts, int imagePlatform,
                       bool* advancesDots = nullptr);
// Every cell of row `index` (0-based). Advances or resets `dots` as one
// drawing does; pass nullptr for texts without animation.
RowCells describeRow(int index, const RowState& row, const ModemWorkerTexts& texts,
                     int imagePlatform, DotCounter* dots);

}  // namespace zor
