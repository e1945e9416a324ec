#pragma once
// CClosingDlg: blocks the operator's input while the workers wind down after
// Stop. It has no controls, ignores Enter and Escape, and only its owner
// closes it (finish()).
#include <QDialog>

namespace zor::gui {

class CClosingDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CClosingDlg(QWidget* parent = nullptr);
  void finish();

  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool finishing_ = false;
};

}  // namespace zor::gui
