/*
 * Builds operator texts by plain string assembly; formatMessage replaces only the first "%s" and
 * leaves any later one as it stands.
 */
#include "comm/worker_texts.h"

#include <cstring>
#include <system_error>

namespace zor {

std::string formatMessage(std::string_view format, std::string_view value) {
  std::string text(format);
  if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

std::string fileErrorText(std::string_view path, int error) {
  std::string text = "Cannot open the file ";
  text += path;
  text += ": ";
  text += std::generic_category().message(error);
  return text;
}

}  // namespace zor
