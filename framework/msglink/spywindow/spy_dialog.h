#pragma once
// The message link's spy window: the modeless dialog "Spy: <port>" with a
// list of lines, a "CLEAR" and an "EXIT" button.
#include <QDialog>
#include <QString>
#include <QStringList>

class QListWidget;

namespace zor::msglink {

class SpyDialog : public QDialog {
 public:
  explicit SpyDialog(const QString& portName, QWidget* parent = nullptr);

  // Adds lines at the end, selects the last one and scrolls to it.
  void addLines(const QStringList& lines);
  int lineCount() const;
  QListWidget* list() const { return list_; }

 private:
  QString caption_;
  QListWidget* list_;
};

}  // namespace zor::msglink
