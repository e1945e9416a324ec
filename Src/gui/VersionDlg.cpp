/*
 * Collects a version text that the field limits to 31 characters. accept closes the dialog only
 * when the codec's encoding succeeds and fits the same limit in bytes; otherwise a captioned
 * warning keeps it open with the text selected. setPrompt lets a subclass reword the label, and
 * encryptImage reads the hidden box.
 */
#include "VersionDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ControlIds.h"
#include "GuiOperator.h"
#include "QtText.h"

namespace zor::gui {

CVersionDlg::CVersionDlg(GuiOperator& op, QWidget* parent, const VersionCodec& codec)
    : QDialog(parent),
      operator_(op),
      codec_(codec),
      prompt_(new QLabel(QStringLiteral("Please enter version"), this)),
      text_(withId(new QLineEdit(this), ids::kVersionText)),
      encrypt_(withId(new QCheckBox(QStringLiteral("Encrypt Image"), this), ids::kEncryptImage)) {
  setWindowTitle(QStringLiteral("Version"));
  // This limit counts characters; accept checks the encoded byte count separately.
  text_->setMaxLength(kVersionTextLimit);
  encrypt_->setChecked(false);
  encrypt_->hide();

  auto* warning =
      withId(new QLabel(QStringLiteral("Please enter the hardware version accurately."), this),
             ids::kVersionWarning);
  QFont font(QStringLiteral("Terminal"));
  font.setPixelSize(20);
  font.setBold(true);
  warning->setFont(font);
  // Red on whatever lies beneath: the label paints no background.
  warning->setAutoFillBackground(false);
  QPalette palette = warning->palette();
  palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
  warning->setPalette(palette);
  warning->setWordWrap(true);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CVersionDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt_);
  layout->addWidget(text_);
  layout->addWidget(encrypt_);
  layout->addWidget(warning);
  layout->addWidget(buttons);
}

void CVersionDlg::setPrompt(const QString& prompt) {
  prompt_->setText(prompt);
}

std::string CVersionDlg::version() const {
  return stdText(text_->text());
}

bool CVersionDlg::encryptImage() const {
  return encrypt_->isChecked();
}

void CVersionDlg::accept() {
  const auto bytes = codec_.encode(version());
  // An empty result means the codec refused the text. An encoding of 32 bytes is refused too, even
  // though the field held at most 31 characters.
  if (bytes && bytes->size() <= static_cast<size_t>(kVersionTextLimit)) {
    QDialog::accept();
    return;
  }
  operator_.showCaptionedMessage(kIllegalVersionMessage, "Warning", MessageButtons::kOk,
                                 MessageIcon::kWarning);
  // Selecting the text lets the operator retype at once.
  text_->selectAll();
  text_->setFocus();
}

}  // namespace zor::gui
