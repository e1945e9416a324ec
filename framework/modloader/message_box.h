#pragma once
// The loader's message boxes. The loader has no window of its own on Linux:
// a box is written to standard error, title first, so a station without a
// display (or a host that runs headless) still sees it.
#include <string>

namespace zor::modloader {

enum class MessageIcon { Error, Warning };

void showMessageBox(const char* title, MessageIcon icon, const std::string& text);

}  // namespace zor::modloader
