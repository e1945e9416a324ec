#pragma once
// The GUI's own artwork, drawn in code: the strip of 24 x 24 status icons
// (icon i belongs to row status i) and the program icon.
#include <QIcon>
#include <QPixmap>

namespace zor::gui {

inline constexpr int kStatusIconSize = 24;
inline constexpr int kStatusIconCount = 12;

// All status icons side by side on a transparent background.
const QPixmap& statusIconStrip();
// Icon of status `code`; an empty pixmap for a code outside the strip.
QPixmap statusIcon(int code);

QIcon programIcon();

}  // namespace zor::gui
