#pragma once
// Draws the board's cells: the status icon centred in the indicator column,
// the progress bar with its insets and colour, and the vertical grid line
// each cell closes with. Other cells are drawn as text.
#include <QStyledItemDelegate>

namespace zor::gui {

// The bar inside a progress cell: 2 pixels in from left and right, 4 from
// top and bottom, (cell width - 4) * percent / 100 wide.
QRect progressBarRect(const QRect& cell, int percent);

class BoardDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace zor::gui
