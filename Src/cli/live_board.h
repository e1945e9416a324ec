#pragma once
// The board drawn on a terminal while a download runs: one line a row with
// a progress bar, redrawn in place.
#include <ostream>

#include "board/download_board.h"

namespace zor::cli {

class LiveBoard {
 public:
  explicit LiveBoard(std::ostream& out) : out_(out) {}
  // Draws the rows over the previous drawing.
  void draw(const DownloadBoard& board);
  // Leaves the last drawing on the screen.
  void finish();

 private:
  std::ostream& out_;
  int linesDrawn_ = 0;
  std::array<DotCounter, DownloadBoard::kSlotCount> dots_{};
};

}  // namespace zor::cli
