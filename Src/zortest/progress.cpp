/*
 * Draws the label, a 30-character bar, the percentage and the byte counts on one standard-error
 * line, redrawn from a carriage return on each update; the destructor ends the line.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace zor::zortest {
namespace {
constexpr int kBarWidth = 30;
}

Progress::Progress(std::string label, uint64_t total)
    : label_(std::move(label)), total_(total), shown_(::isatty(STDERR_FILENO) == 1) {
  update(0);
}

Progress::~Progress() {
  if (shown_) std::fputc('\n', stderr);
}

void Progress::update(uint64_t done) {
  if (!shown_) return;
  // A total of 0 shows 100%; 1500 of 6000 gives 25%, which fills 7 of the 30 cells.
  const int percent = total_ == 0 ? 100 : static_cast<int>(done * 100 / total_);
  char bar[kBarWidth + 1];
  for (int i = 0; i < kBarWidth; ++i) bar[i] = i < percent * kBarWidth / 100 ? '#' : '.';
  bar[kBarWidth] = '\0';
  std::fprintf(stderr, "\r%s [%s] %3d%% %llu/%llu bytes\x1b[K", label_.c_str(), bar, percent,
               static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_));
  std::fflush(stderr);
}

}  // namespace zor::zortest
