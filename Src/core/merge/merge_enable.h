#pragma once
// When the merge command may run, from the rows that are checked.
#include <array>

#include "merge/merge_rows.h"

namespace zor {

using CheckedRows = std::array<bool, kMergeRowCount>;

// The boot pair goes together (RAMInit with USBLoad, and on NXP5209 CPLoad
// with CP), a logo needs the FLASH it travels in, and at least one
// mergeable group of components is checked.
bool mergeCommandEnabled(const CheckedRows& checked, int platform);

}  // namespace zor
