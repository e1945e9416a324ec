/*
 * Edits the caller's PortNames in place. The constructor builds every label and list pair in a
 * two-column grid, hides the pairs from shown_ on, and preselects each list from its stored name.
 * accept checks the shown lists for a port chosen twice and reports it through GuiOperator. Only
 * when there is no duplicate does it write the choices back and close.
 */
#include "COMConfigDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "ControlIds.h"
#include "GuiOperator.h"
#include "QtText.h"

namespace zor::gui {

CCOMConfigDlg::CCOMConfigDlg(GuiOperator& op, PortNames& ports, int count, QWidget* parent)
    : QDialog(parent),
      operator_(op),
      ports_(ports),
      shown_(std::clamp(count, 0, kCustomPortCount)) {
  setWindowTitle(QStringLiteral("COM Config"));
  QStringList names;
  // The entries run from COM3 to COM32, so list index + kFirstListedPort is the port number; index
  // 0 is COM3.
  for (int port = kFirstListedPort; port <= kLastListedPort; ++port) {
    names << QStringLiteral("COM%1").arg(port);
  }
  auto* grid = new QGridLayout;
  for (int i = 0; i < kCustomPortCount; ++i) {
    // Each label and list gets its own control id, counted up from the first id by i.
    auto* label = withId(new QLabel(QString::number(i + 1), this), ids::kFirstPortLabel + i);
    auto* list = withId(new QComboBox(this), ids::kFirstPortList + i);
    list->addItems(names);
    // A stored name outside the list leaves the list without a choice.
    list->setCurrentIndex(
        list->findText(qText(ports_[static_cast<size_t>(i)]), Qt::MatchFixedString));
    // Pair i goes to grid row i / 2, in columns 0-1 for even i and 2-3 for odd i. For example, i =
    // 5 lands in row 2, columns 2 and 3.
    grid->addWidget(label, i / 2, (i % 2) * 2);
    grid->addWidget(list, i / 2, (i % 2) * 2 + 1);
    // Hidden lists still exist but accept never reads them, so their stored names stay as they
    // were.
    label->setVisible(i < shown_);
    list->setVisible(i < shown_);
    lists_[static_cast<size_t>(i)] = list;
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CCOMConfigDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons);
}

void CCOMConfigDlg::accept() {
  // Each shown list is compared with the lists before it. A list without a choice (index -1) never
  // counts as a duplicate.
  for (int i = 1; i < shown_; ++i) {
    const int choice = lists_[static_cast<size_t>(i)]->currentIndex();
    if (choice < 0) continue;
    for (int j = 0; j < i; ++j) {
      if (lists_[static_cast<size_t>(j)]->currentIndex() != choice) continue;
      char text[64];
      // For example, index 4 gives "COM7 already exists!".
      std::snprintf(text, sizeof text, kPortExistsMessage, choice + kFirstListedPort);
      operator_.showMessage(text, MessageButtons::kOk, MessageIcon::kWarning);
      lists_[static_cast<size_t>(i)]->setFocus();
      // Returning without QDialog::accept keeps the dialog open and leaves `ports` unchanged.
      return;
    }
  }
  for (int i = 0; i < shown_; ++i) {
    const int choice = lists_[static_cast<size_t>(i)]->currentIndex();
    // A list without a choice keeps the name it was opened with.
    if (choice >= 0)
      ports_[static_cast<size_t>(i)] = "COM" + std::to_string(choice + kFirstListedPort);
  }
  // Closes the dialog only after every shown choice has been written back.
  QDialog::accept();
}

}  // namespace zor::gui
