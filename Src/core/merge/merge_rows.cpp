/*
 * Answers row questions from the platform index and the kMergeRowKinds table.
 */
#include "merge/merge_rows.h"

#include "image/platform.h"

namespace zor {

int mergeRowCount(int platform) {
  // Indexed by platform 0-4; only the last platform shows the second modem rows 10-12.
  constexpr std::array<int, kPlatformCount> kRows{9, 10, 10, 10, 13};
  return isStoredPlatform(platform) ? kRows[static_cast<size_t>(platform)] : 0;
}

std::string_view mergeRowName(int row, int platform) {
  if (row < 0 || row >= kMergeRowCount) return {};
  const MergeRowKind& kind = kMergeRowKinds[static_cast<size_t>(row)];
  // Only the dual module board uses the alternate names.
  return platform == kPlatformDualModule ? kind.dualModuleName : kind.name;
}

std::string mergeBoardTitle(int platform) {
  std::string title = "ImageMerge";
  if (isStoredPlatform(platform)) title.append("(").append(platformText(platform)).append(")");
  return title;
}

}  // namespace zor
