/*
 * Shows a MergeBoard's rows in a six-column table and writes the operator's edits back to the
 * board. Check-box toggles and typed paths arrive through itemChanged, browsed files through
 * browse, and each changed row is redrawn from the board afterwards. The showing_ flag marks fills
 * made by code, so itemChanged ignores them. One "..." button floats over the current row's last
 * cell and moves with row changes, scrolling and resizes. mergeCommand runs runDdrHelper for
 * checked RAM-init or XLDR rows, then asks for confirmation, two matching versions and an output
 * file before calling mergeImage.
 */
#include "MergeView.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <array>

#include "FileFilter.h"
#include "GuiOperator.h"
#include "QtText.h"
#include "ReVersionDlg.h"
#include "VersionDlg.h"
#include "merge/image_merge.h"

namespace zor::gui {
namespace {

// Column widths in the grid's units, in column order.
constexpr std::array<int, kMergeColumnCount> kColumnUnits{1, 3, 2, 4, 12, 1};

// Enabled and selectable but not editable; the check and button columns use it with empty text.
QTableWidgetItem* fixedItem(const QString& text = {}) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

}  // namespace

// browse_ is a child of the grid's viewport, so its geometry uses the same viewport coordinates
// that visualRect returns in placeBrowseButton.
CMergeView::CMergeView(const SettingsStore& store, GuiOperator& op, std::string dataDirectory,
                       const std::string& programsDirectory, QWidget* parent)
    : QWidget(parent),
      operator_(op),
      dataDirectory_(std::move(dataDirectory)),
      board_(store),
      helpers_(std::make_shared<ProgramDirectoryHelpers>(programsDirectory)),
      grid_(new QTableWidget(0, kMergeColumnCount, this)),
      browse_(new QPushButton(QStringLiteral("..."), grid_->viewport())) {
  setWindowTitle(QStringLiteral("ImageMerge"));
  grid_->setObjectName(QStringLiteral("mergeGrid"));
  grid_->setHorizontalHeaderLabels({QString(), QStringLiteral("FileType"),
                                    QStringLiteral("FileSize"), QStringLiteral("ModifyTime"),
                                    QStringLiteral("FilePath"), QString()});
  grid_->setSortingEnabled(false);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::SelectedClicked);
  grid_->setShowGrid(true);
  grid_->setGridStyle(Qt::SolidLine);
  grid_->verticalHeader()->hide();
  grid_->horizontalHeader()->setSectionsMovable(false);
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  browse_->setObjectName(QStringLiteral("browseButton"));
  browse_->hide();
  // The button acts on whichever row is current when it is released.
  connect(browse_, &QPushButton::released, this, [this] { browse(grid_->currentRow()); });
  connect(grid_, &QTableWidget::currentCellChanged, this, [this] { placeBrowseButton(); });
  connect(grid_->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { placeBrowseButton(); });
  connect(grid_, &QTableWidget::itemChanged, this, &CMergeView::itemChanged);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(grid_);
}

CMergeView::~CMergeView() {
  save();
}

// Also runs from the destructor.
void CMergeView::save() const {
  // A board whose rows were never set up holds nothing the file lacks.
  if (board_.platform() >= 0) board_.save();
}

void CMergeView::setPlatform(int platform) {
  // Skips the rebuild when the platform is unchanged and rows are already shown; an empty grid
  // forces setup even for the same platform.
  if (platform == board_.platform() && grid_->rowCount() > 0) return;
  board_.setUpRows(platform);
  const QString title = qText(board_.title());
  setWindowTitle(title);
  rebuildGrid();
  Q_EMIT titleChanged(title);
  Q_EMIT commandsChanged();
}

void CMergeView::rebuildGrid() {
  // showing_ stays set for the whole fill, so no itemChanged from setItem reaches the board; the
  // button is hidden until the next current-row change places it.
  showing_ = true;
  grid_->clearContents();
  grid_->setRowCount(static_cast<int>(board_.rows().size()));
  for (int row = 0; row < grid_->rowCount(); ++row) showRow(row);
  showing_ = false;
  browse_->hide();
  fitColumns();
}

// Replaces all six items of the row from the board's row. showing_ is saved and restored rather
// than cleared, so a call from rebuildGrid leaves the flag set. A non-checkable row loses
// ItemIsEnabled and ItemIsUserCheckable, which greys its box and blocks toggling.
void CMergeView::showRow(int row) {
  const MergeBoardRow& r = board_.rows()[static_cast<size_t>(row)];
  const bool wasShowing = showing_;
  showing_ = true;
  auto* check = fixedItem();
  check->setFlags(r.checkable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                              : Qt::ItemIsSelectable);
  check->setCheckState(r.checked ? Qt::Checked : Qt::Unchecked);
  grid_->setItem(row, kColumnCheck, check);
  grid_->setItem(row, kColumnFileType, fixedItem(qText(r.name)));
  grid_->setItem(row, kColumnFileSize, fixedItem(qText(r.sizeText)));
  grid_->setItem(row, kColumnModifyTime, fixedItem(qText(r.timeText)));
  auto* path = new QTableWidgetItem(qText(r.path));
  path->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
  grid_->setItem(row, kColumnFilePath, path);
  grid_->setItem(row, kColumnButton, fixedItem());
  showing_ = wasShowing;
}

// Only the check and path columns feed the board; setRowFile gets false here and true from browse.
void CMergeView::itemChanged(QTableWidgetItem* item) {
  if (showing_ || item == nullptr) return;
  const int row = item->row();
  if (item->column() == kColumnCheck) {
    board_.setChecked(row, item->checkState() == Qt::Checked);
  } else if (item->column() == kColumnFilePath) {
    board_.setRowFile(row, stdText(item->text()), false);
  } else {
    return;
  }
  // Deferred: the grid is still inside its own change notification.
  QMetaObject::invokeMethod(
      this,
      [this, row] {
        // The row count is checked again because the grid may have been rebuilt with fewer rows
        // before this queued call runs.
        if (row < grid_->rowCount()) showRow(row);
      },
      Qt::QueuedConnection);
  Q_EMIT commandsChanged();
}

void CMergeView::browse(int row) {
  if (row < 0 || row >= grid_->rowCount()) return;
  // The filter comes from kMergeRowKinds at the same index as the grid row.
  const QString filter = qtFileFilter(kMergeRowKinds[static_cast<size_t>(row)].browseFilter);
  const QString current = qText(board_.rows()[static_cast<size_t>(row)].path);
  // The dialog opens in the folder of the row's current path, or in its default folder when the
  // row has no path.
  const QString directory = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
  std::optional<std::string> chosen;
  // A set hook replaces the dialog; nullopt from either means Cancel and leaves the row unchanged.
  if (browseHook_) {
    chosen = browseHook_(row, filter, directory);
  } else {
    const QString path = QFileDialog::getOpenFileName(this, QString(), directory, filter);
    if (!path.isEmpty()) chosen = stdText(path);
  }
  if (!chosen) return;
  board_.setRowFile(row, *chosen, true);
  // showRow sets showing_ itself, so its setItem calls do not loop back through itemChanged.
  showRow(row);
  Q_EMIT commandsChanged();
}

void CMergeView::placeBrowseButton() {
  const int row = grid_->currentRow();
  if (row < 0) {
    browse_->hide();
    return;
  }
  browse_->setGeometry(grid_->visualRect(grid_->model()->index(row, kColumnButton)));
  browse_->show();
  browse_->raise();
}

// Splits the viewport width by kColumnUnits, 23 units in all, with a 24-pixel minimum per column.
// For example, a 920-pixel viewport gives column 0 920*1/23 = 40 pixels and the path column
// 920*12/23 = 480.
void CMergeView::fitColumns() {
  int total = 0;
  for (int units : kColumnUnits) total += units;
  const int width = grid_->viewport()->width();
  for (int column = 0; column < kMergeColumnCount; ++column) {
    grid_->setColumnWidth(column, std::max(24, width * kColumnUnits[column] / total));
  }
  placeBrowseButton();
}

void CMergeView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitColumns();
}

// `again` selects CReVersionDlg for the second entry; a dialog closed without acceptance gives
// nullopt.
std::optional<CMergeView::VersionAnswer> CMergeView::askVersion(bool again) {
  std::unique_ptr<CVersionDlg> dialog = again ? std::make_unique<CReVersionDlg>(operator_, this)
                                              : std::make_unique<CVersionDlg>(operator_, this);
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  return VersionAnswer{dialog->version(), dialog->encryptImage()};
}

void CMergeView::mergeCommand() {
  const CheckedRows checked = board_.checkedRows();
  // The helper gets "ramInitPath,xldrPath," with an empty field for an unchecked row, so only XLDR
  // checked gives ",/x/xldr.bin,". It runs before the confirmation, so it runs even when the merge
  // is then declined.
  if (checked[kRowRamInit] || checked[kRowXldr]) {
    const auto& rows = board_.rows();
    runDdrHelper(*helpers_, operator_,
                 (checked[kRowRamInit] ? rows[kRowRamInit].path : std::string()) + "," +
                     (checked[kRowXldr] ? rows[kRowXldr].path : std::string()) + ",");
  }
  if (operator_.showMessage(kMergeConfirmQuestion, MessageButtons::kYesNo,
                            MessageIcon::kQuestion) != MessageAnswer::kYes) {
    return;
  }
  auto first = askVersion(false);
  if (!first) return;
  auto second = askVersion(true);
  if (!second) return;
  // Only the version texts are compared; the encryption choice from the first dialog is the one
  // used.
  if (first->text != second->text) {
    operator_.showMessage(kVersionMismatchMessage, MessageButtons::kOk, MessageIcon::kWarning);
    return;
  }
  SaveFileRequest request;
  request.defaultExtension = "bin";
  request.filter = kMergeImageFilter;
  request.initialDirectory = ".";
  auto output = operator_.askSaveFile(request);
  if (!output) return;

  QApplication::setOverrideCursor(Qt::WaitCursor);
  MergeServices services{operator_,         *helpers_,      versionCodec(),
                         board_.settings(), dataDirectory_, board_.blockTemplate()};
  const MergeOutcome outcome =
      mergeImage(board_.request(first->text, first->encrypt, *output, {}), services);
  QApplication::restoreOverrideCursor();
  // Success only posts a status text; a failed outcome adds nothing here.
  if (outcome.succeeded) Q_EMIT statusText(qText(kMergeSucceededText));
}

}  // namespace zor::gui
