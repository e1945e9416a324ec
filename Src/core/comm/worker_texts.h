#pragma once
// Message texts the workers build for the operator and the run log.
#include <string>
#include <string_view>

namespace zor {

// `format` with its one "%s" replaced by `value` (other text as it stands).
std::string formatMessage(std::string_view format, std::string_view value);

// The file-error text shown when the image file cannot be opened or read,
// e.g. "Cannot open the file /data/phone.bin: No such file or directory".
std::string fileErrorText(std::string_view path, int error);

}  // namespace zor
