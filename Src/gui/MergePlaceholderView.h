#pragma once
// The "ImageMerge" document window's content until the merge board is
// there: an empty page.
#include <QWidget>

namespace zor::gui {

class MergePlaceholderView : public QWidget {
  Q_OBJECT

 public:
  explicit MergePlaceholderView(QWidget* parent = nullptr);
};

}  // namespace zor::gui
