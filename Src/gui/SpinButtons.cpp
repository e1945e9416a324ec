/*
 * Two auto-repeating arrow buttons step a position up or down by one inside a range and emit
 * stepped with the result. setRange and setPosition clamp silently.
 */
#include "SpinButtons.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zor::gui {

SpinButtons::SpinButtons(QWidget* parent) : QWidget(parent) {
  auto* up = new QToolButton(this);
  up->setArrowType(Qt::UpArrow);
  up->setObjectName(QStringLiteral("up"));
  auto* down = new QToolButton(this);
  down->setArrowType(Qt::DownArrow);
  down->setObjectName(QStringLiteral("down"));
  for (auto* button : {up, down}) {
    button->setAutoRepeat(true);
    button->setFixedSize(18, 12);
  }
  connect(up, &QToolButton::clicked, this, [this] { step(1); });
  connect(down, &QToolButton::clicked, this, [this] { step(-1); });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(up);
  layout->addWidget(down);
}

void SpinButtons::setRange(int minimum, int maximum) {
  // Reversed bounds are swapped: setRange(10, 2) gives 2..10, and a position of 15 then becomes
  // 10.
  minimum_ = std::min(minimum, maximum);
  maximum_ = std::max(minimum, maximum);
  position_ = std::clamp(position_, minimum_, maximum_);
}

void SpinButtons::setPosition(int position) {
  position_ = std::clamp(position, minimum_, maximum_);
}

void SpinButtons::step(int delta) {
  const int next = std::clamp(position_ + delta, minimum_, maximum_);
  position_ = next;
  // Emits even when clamping left the position unchanged: at the maximum, the up arrow emits the
  // same value again.
  Q_EMIT stepped(next);
}

}  // namespace zor::gui
