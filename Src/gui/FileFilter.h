#pragma once
// File dialog filters are written the way the station's dialogs have always
// spelled them, "Description|pattern|...||"; Qt wants "Description
// (patterns);;...".
#include <QString>
#include <string_view>

namespace zor::gui {

// "Image Files (*.bin)|*.bin|All Files (*.*)|*.*||" becomes
// "Image Files (*.bin);;All Files (*)". A description that does not show its
// patterns gets them appended; "*.*" means every file.
QString qtFileFilter(std::string_view filter);

}  // namespace zor::gui
