#pragma once
// CReadDlg: the small captionless window that shows a flash read-back's
// progress text. Not modal: the phone keeps reading while it shows.
#include <QDialog>

class QLabel;

namespace zor::gui {

class CReadDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CReadDlg(QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const;

 private:
  QLabel* line_;
};

}  // namespace zor::gui
