// The section context: per link handle and section, the RAM image address
// and size the phone reported, so that a transfer asks the parameter
// manager only once. Threads on different handles touch different rows;
// calls for one handle are serialised by the caller.
#include <array>

#include "paramdata_state.h"

namespace zor::paramdata {
namespace {

constexpr size_t kHandleCount = 254;
// The last row serves calls without a valid handle (their exchanges fail).
std::array<std::array<SectionEntry, framework::kSectionCount>, kHandleCount + 1> context{};

size_t currentRow() {
  const int32_t handle = exchange::Msglink::currentHandle()();
  return handle >= 0 && static_cast<size_t>(handle) < kHandleCount ? static_cast<size_t>(handle)
                                                                   : kHandleCount;
}

}  // namespace

SectionEntry& sectionEntry(uint8_t section) {
  return context[currentRow()][section];
}

void clearCurrentHandle() {
  context[currentRow()].fill(SectionEntry{});
}

void clearAllHandles() {
  for (auto& row : context) row.fill(SectionEntry{});
}

}  // namespace zor::paramdata
