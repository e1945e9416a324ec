#pragma once
// An up-down control on its own, partnered with a separate number field: the
// arrows step a position inside a range and report it; the partner writes
// the number and moves the position when the operator types one.
#include <QWidget>

class QToolButton;

namespace zor::gui {

class SpinButtons : public QWidget {
  Q_OBJECT

 public:
  explicit SpinButtons(QWidget* parent = nullptr);

  void setRange(int minimum, int maximum);
  // Clamped into the range; emits nothing.
  void setPosition(int position);
  int position() const { return position_; }
  int minimum() const { return minimum_; }
  int maximum() const { return maximum_; }

  void stepUp() { step(1); }
  void stepDown() { step(-1); }

 Q_SIGNALS:
  // An arrow moved the position.
  void stepped(int position);

 private:
  void step(int delta);

  int minimum_ = 0;
  int maximum_ = 100;
  int position_ = 0;
};

}  // namespace zor::gui
