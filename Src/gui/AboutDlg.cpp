#include "AboutDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Artwork.h"
#include "app/product.h"

namespace zor::gui {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About ZOR"));
  auto* icon = new QLabel(this);
  icon->setPixmap(programIcon().pixmap(32, 32));
  auto* text = new QLabel(QString::fromLatin1(kProductVersionText), this);
  text->setObjectName(QStringLiteral("version"));
  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  row->addWidget(text, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
}

}  // namespace zor::gui
