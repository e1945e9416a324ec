/*
 * A frameless, non-modal dialog holding one label inside a boxed frame. setText and text write and
 * read that label directly, so a caller can update the line while its own work goes on.
 */
#include "ReadDlg.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "ControlIds.h"

namespace zor::gui {

CReadDlg::CReadDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      line_(withId(new QLabel(this), ids::kReadText)) {
  setModal(false);
  auto* frame = new QFrame(this);
  frame->setFrameShape(QFrame::Box);
  auto* inner = new QVBoxLayout(frame);
  line_->setMinimumWidth(240);
  inner->addWidget(line_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);
}

void CReadDlg::setText(const QString& text) {
  line_->setText(text);
}

QString CReadDlg::text() const {
  return line_->text();
}

}  // namespace zor::gui
