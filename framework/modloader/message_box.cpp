#include "message_box.h"

#include <cstdio>

namespace zor::modloader {

void showMessageBox(const char* title, MessageIcon icon, const std::string& text) {
  const char* kind = icon == MessageIcon::Error ? "error" : "warning";
  // One write per box, so boxes of several threads do not interleave.
  std::string box = std::string("[") + title + "] (" + kind + ")\n" + text + "\n";
  std::fwrite(box.data(), 1, box.size(), stderr);
  std::fflush(stderr);
}

}  // namespace zor::modloader
