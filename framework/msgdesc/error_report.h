#pragma once
// Texts of error reports: the short line written to pcembind.log and the
// long, decoded report that the error callback's owner may show.
#include <cstddef>
#include <cstdint>

#include "zor/framework/msgdesc.h"

namespace zor::msgdesc {

// "Error <file> (<line>) = 0x<word>"; `text` holds `capacity` bytes.
void formatShortReport(const t_vadedov_ErrorRecord& record, char* text, size_t capacity);
// The long form with the decoded word.
void formatLongReport(const t_vadedov_ErrorRecord& record, char* text, size_t capacity);

}  // namespace zor::msgdesc
