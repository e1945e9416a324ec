/*
 * Builds the whole "About ZOR" dialog in its constructor: a 32 x 32 program icon beside two
 * stacked labels, the product version text and the build line, above a single OK button that
 * accepts the dialog.
 */
#include "AboutDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Artwork.h"
#include "QtText.h"
#include "app/build_version.h"
#include "app/product.h"

namespace zor::gui {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About ZOR"));
  auto* icon = new QLabel(this);
  icon->setPixmap(programIcon().pixmap(32, 32));
  auto* text = new QLabel(QString::fromLatin1(kProductVersionText), this);
  text->setObjectName(QStringLiteral("version"));
  // Which build this is, for a service call; the version text above stays
  // the product's own.
  auto* build = new QLabel(
      qText(std::string("Build ") + buildVersion() + ", revision " + buildRevision()), this);
  // The object names "version" and "build" let each label be found by name with findChild.
  build->setObjectName(QStringLiteral("build"));
  // Only the build line is selectable, so it can be copied out.
  build->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  auto* texts = new QVBoxLayout;
  texts->addWidget(text);
  texts->addWidget(build);
  // Stretch factor 1 gives the text column the row's spare width, so the icon keeps its own size.
  row->addLayout(texts, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
}

}  // namespace zor::gui
