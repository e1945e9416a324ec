/*
 * Builds the modeless spy dialog: a list that scrolls sideways over a row of CLEAR and EXIT
 * buttons, placed at a fixed screen position. The caption is kept so that CLEAR can set the title
 * back while it empties the list.
 */
#include "spy_dialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace zor::msglink {
namespace {

constexpr int kListMinimumWidth = 600;
constexpr int kLeft = 20;
constexpr int kTop = 460;

}  // namespace

SpyDialog::SpyDialog(const QString& portName, QWidget* parent)
    : QDialog(parent),
      caption_(QStringLiteral("Spy: %1").arg(portName)),
      list_(new QListWidget(this)) {
  setModal(false);
  setWindowTitle(caption_);
  // Long lines scroll sideways instead of being cut or wrapped.
  list_->setMinimumWidth(kListMinimumWidth);
  list_->setUniformItemSizes(true);
  list_->setWordWrap(false);
  list_->setTextElideMode(Qt::ElideNone);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* clear = new QPushButton("CLEAR", this);
  auto* exit = new QPushButton("EXIT", this);
  connect(clear, &QPushButton::clicked, this, [this] {
    list_->clear();
    setWindowTitle(caption_);
  });
  // EXIT and closing the window end the spy window; the spy itself goes on.
  connect(exit, &QPushButton::clicked, this, &QDialog::close);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(clear);
  buttons->addWidget(exit);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addLayout(buttons);
  move(kLeft, kTop);
}

// An empty batch changes neither the selection nor the scroll position.
void SpyDialog::addLines(const QStringList& lines) {
  if (lines.isEmpty()) return;
  list_->addItems(lines);
  // Selecting the last row marks the newest line; scrollToBottom then brings it into view.
  list_->setCurrentRow(list_->count() - 1);
  list_->scrollToBottom();
}

int SpyDialog::lineCount() const {
  return list_->count();
}

}  // namespace zor::msglink
