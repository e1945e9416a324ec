/*
 * Paints the indicator and progress columns by hand from the model's custom roles. The other
 * columns go to the styled delegate with the selection and focus highlight removed. Every cell,
 * whichever path it takes, ends with a vertical line in the palette's Mid colour along its right
 * edge, and these lines form the grid.
 */
#include "BoardDelegate.h"

#include <QPainter>
#include <algorithm>

#include "Artwork.h"
#include "BoardModel.h"

namespace zor::gui {

QRect progressBarRect(const QRect& cell, int percent) {
  const int clamped = std::clamp(percent, 0, 100);
  // For a 104-pixel cell at 50 percent: (104 - 4) * 50 / 100 = 50 pixels. The clamp keeps
  // out-of-range percents from producing a negative bar or one that overruns the cell.
  const int width = (cell.width() - 4) * clamped / 100;
  // std::max keeps the height at zero, not negative, for cells shorter than 8 pixels.
  return QRect(cell.left() + 2, cell.top() + 4, width, std::max(0, cell.height() - 8));
}

void BoardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
  const int column = index.column();
  const QVariant background = index.data(Qt::BackgroundRole);
  if (column == kColumnIndicator || column == kColumnProgress) {
    painter->save();
    // This path skips the base delegate, so the greyed background has to be filled here.
    if (background.isValid()) painter->fillRect(option.rect, background.value<QColor>());
    if (column == kColumnIndicator) {
      const QPixmap icon = statusIcon(index.data(kIconRole).toInt());
      // The top-left corner of the 24 x 24 icon, placed about the cell centre and shifted one
      // pixel right and down.
      const QPoint topLeft(option.rect.center().x() - kStatusIconSize / 2 + 1,
                           option.rect.center().y() - kStatusIconSize / 2 + 1);
      painter->drawPixmap(topLeft, icon);
    } else {
      const QRect bar = progressBarRect(option.rect, index.data(kPercentRole).toInt());
      painter->fillRect(bar, index.data(kBarColourRole).value<QColor>());
      const QVariant foreground = index.data(Qt::ForegroundRole);
      painter->setPen(foreground.isValid() ? foreground.value<QColor>()
                                           : option.palette.color(QPalette::Text));
      // The percentage text is drawn over the bar, centred in the full cell rather than in the
      // bar.
      painter->drawText(option.rect, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
    }
    painter->restore();
  } else {
    QStyleOptionViewItem plain = option;
    // Rows are not for selecting: they show state only.
    plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    QStyledItemDelegate::paint(painter, plain, index);
  }
  painter->save();
  painter->setPen(option.palette.color(QPalette::Mid));
  painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
  painter->restore();
}

QSize BoardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  // Rows are at least 28 pixels high, so the 24-pixel icon keeps 2 pixels above and below.
  size.setHeight(std::max(size.height(), kStatusIconSize + 4));
  return size;
}

}  // namespace zor::gui
