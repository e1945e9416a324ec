/*
 * Draws the board on a terminal with ANSI escapes. Each draw moves the cursor up over the previous
 * drawing, rewrites every row, and clears the rest of each line with ESC[K.
 */
#include "live_board.h"

#include <cstdio>
#include <string>

namespace zor::cli {
namespace {

constexpr int kBarWidth = 24;

std::string bar(int percent) {
  // For example, 50 percent gives 50*24/100 = 12 '#' and 12 '.'; integer division rounds down.
  const int filled = percent * kBarWidth / 100;
  return "[" + std::string(static_cast<size_t>(filled), '#') +
         std::string(static_cast<size_t>(kBarWidth - filled), '.') + "]";
}

}  // namespace

void LiveBoard::draw(const DownloadBoard& board) {
  if (linesDrawn_ > 0) out_ << "\x1b[" << linesDrawn_ << "F";  // back to the first line
  for (int i = 0; i < board.rowCount(); ++i) {
    RowCells cells = describeRow(i, board.row(i), board.modemTexts(i), board.imagePlatform(),
                                 &dots_[static_cast<size_t>(i)]);
    char line[256];
    std::snprintf(line, sizeof line, "%2s %-16s %s %4s %s %-7s %s", cells.number.c_str(),
                  cells.com.c_str(), bar(cells.percent).c_str(), cells.progressText.c_str(),
                  cells.time.c_str(), cells.result.c_str(), cells.status.c_str());
    out_ << line << "\x1b[K\n";
  }
  out_ << "Total: " << board.total() << "  Error: " << board.errors() << "\x1b[K\n";
  out_.flush();
  // The rows plus the totals line; the next draw moves up this many lines.
  linesDrawn_ = board.rowCount() + 1;
}

void LiveBoard::finish() {
  linesDrawn_ = 0;
}

}  // namespace zor::cli
