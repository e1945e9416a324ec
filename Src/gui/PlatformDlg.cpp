/*
 * Builds one radio button per platform index and registers each with its index as its button-group
 * id, so the checked id is the platform number itself. The preset is the given platform when
 * isStoredPlatform accepts it and index 0 otherwise.
 */
#include "PlatformDlg.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ControlIds.h"
#include "QtText.h"
#include "image/platform.h"

namespace zor::gui {

CPlatformDlg::CPlatformDlg(int platform, QWidget* parent)
    : QDialog(parent), radios_(new QButtonGroup(this)) {
  setWindowTitle(QStringLiteral("ZOR"));
  auto* group = new QGroupBox(QStringLiteral("Platform select"), this);
  auto* groupLayout = new QVBoxLayout(group);
  for (int index = 0; index < kPlatformCount; ++index) {
    auto* radio =
        withId(new QRadioButton(qText(platformText(index)), group), ids::kPlatformRadios[index]);
    radios_->addButton(radio, index);
    groupLayout->addWidget(radio);
  }
  // A platform that isStoredPlatform rejects presets the first button instead.
  if (QAbstractButton* preset = radios_->button(isStoredPlatform(platform) ? platform : 0)) {
    preset->setChecked(true);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(buttons);
}

int CPlatformDlg::platform() const {
  const int checked = radios_->checkedId();
  // checkedId is -1 when no button is checked; that case reads as platform 0.
  return checked < 0 ? 0 : checked;
}

}  // namespace zor::gui
