/*
 * Shows one To do/Done list per factory-test flag, filled from the flags stored in the settings
 * file rather than from the flags passed in. done() reads the lists back and saves them however
 * the dialog closes. Only on OK does it build the flag words and replace the caller's flags.
 */
#include "FTMConfigDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

#include "ControlIds.h"

namespace zor::gui {
namespace {

// List index = the stored choice: 0 "To do", 1 "Done".
constexpr int kDone = 1;

}  // namespace

CFTMConfigDlg::CFTMConfigDlg(const SettingsStore& store, FtmFlags& flags, QWidget* parent)
    : QDialog(parent), store_(store), flags_(flags) {
  setWindowTitle(QStringLiteral("FTM Config"));
  FtmFlags stored;
  store_.loadFtmFlags(stored);
  auto* form = new QFormLayout;
  for (int i = 0; i < kFtmFlagCount; ++i) {
    auto* list = withId(new QComboBox(this), ids::kFtmLists[i]);
    list->addItems({QStringLiteral("To do"), QStringLiteral("Done")});
    // Any stored value other than 1 shows as To do.
    list->setCurrentIndex(stored.choice[static_cast<size_t>(i)] == kDone ? 1 : 0);
    form->addRow(QString::fromLatin1(kFtmFlagLabels[static_cast<size_t>(i)]), list);
    lists_[static_cast<size_t>(i)] = list;
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

void CFTMConfigDlg::done(int result) {
  FtmFlags chosen;
  for (size_t i = 0; i < lists_.size(); ++i) chosen.choice[i] = lists_[i]->currentIndex();
  store_.saveFtmFlags(chosen);
  if (result == QDialog::Accepted) {
    // Only accepted choices get their flag words built before they are handed over.
    chosen.updateFlagWords();
    flags_ = chosen;
  }
  QDialog::done(result);
}

}  // namespace zor::gui
