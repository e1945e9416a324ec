#include "ClosingDlg.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace zor::gui {

CClosingDlg::CClosingDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setModal(true);
  setFixedSize(1, 1);
}

void CClosingDlg::finish() {
  finishing_ = true;
  done(QDialog::Accepted);
}

void CClosingDlg::reject() {
  if (finishing_) QDialog::reject();
}

void CClosingDlg::keyPressEvent(QKeyEvent* event) {
  // Enter would accept and Escape reject: neither may end the wait.
  event->accept();
}

void CClosingDlg::closeEvent(QCloseEvent* event) {
  if (finishing_) {
    QDialog::closeEvent(event);
  } else {
    event->ignore();
  }
}

}  // namespace zor::gui
