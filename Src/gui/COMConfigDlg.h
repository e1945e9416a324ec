#pragma once
// CCOMConfigDlg: the configured boot ports of mode "COM+USB", one drop-down
// list (COM3 to COM32) per port. OK refuses a port chosen twice.
#include <QDialog>
#include <array>
#include <string>

#include "settings/settings_store.h"

class QComboBox;
class QLabel;

namespace zor::gui {

class GuiOperator;

inline constexpr int kFirstListedPort = 3;
inline constexpr int kLastListedPort = 32;
inline constexpr const char* kPortExistsMessage = "COM%d already exists!\t";

using PortNames = std::array<std::string, kCustomPortCount>;

class CCOMConfigDlg : public QDialog {
  Q_OBJECT

 public:
  // Shows the first `count` lists (clamped to 0-8), preselected from
  // `ports`; OK writes the shown lists' choices back into `ports`.
  CCOMConfigDlg(GuiOperator& op, PortNames& ports, int count, QWidget* parent = nullptr);

  int shownLists() const { return shown_; }
  void accept() override;

 private:
  GuiOperator& operator_;
  PortNames& ports_;
  int shown_;
  std::array<QComboBox*, kCustomPortCount> lists_{};
};

}  // namespace zor::gui
