/*
 * Empty widget whose only setup is the "ImageMerge" window title.
 */
#include "MergePlaceholderView.h"

namespace zor::gui {

MergePlaceholderView::MergePlaceholderView(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("ImageMerge"));
}

}  // namespace zor::gui
