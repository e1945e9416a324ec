#pragma once
// Message extraction: a low-priority thread per handle that takes chosen
// messages out of the FIFO every 5 seconds and appends them to log files.
#include <cstdint>

namespace zor::msglink {

// Ends the extraction of handle `index` and forgets its entries.
void stopExtractionOf(int32_t index);
// Ends every extraction thread (module Close).
void stopAllExtractions();

}  // namespace zor::msglink
