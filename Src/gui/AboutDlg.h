#pragma once
// CAboutDlg: "About ZOR" with the program icon, its version text and OK.
#include <QDialog>

namespace zor::gui {

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace zor::gui
