/*
 * Presents BoardRows as a flat Qt table. cells_ caches one RowCells per row, built by describe
 * through describeRow, and data() only reads this cache. It maps display text by column and the
 * custom roles to RowCells fields. redraw and refresh rebuild the cache and report the whole table
 * changed. Either one switches to rowsRebuilt, a full model reset, when the row count has changed.
 * Only redraw advances each row's DotCounter, so the trailing dots on an animated status step once
 * per drawing.
 */
#include "BoardModel.h"

#include <QColor>

#include "QtText.h"

namespace zor::gui {
namespace {

// Captions in BoardColumn order; the array is sized by kColumnCount, so each column has one.
constexpr const char* kCaptions[kColumnCount] = {"NO.",  "COM",    "Indicator", "Progress",
                                                 "Time", "Status", "Result"};

QColor qColour(const Rgb& rgb) {
  return QColor(rgb.r, rgb.g, rgb.b);
}

}  // namespace

BoardModel::BoardModel(const BoardRows& board, QObject* parent)
    : QAbstractTableModel(parent), board_(board) {
  rowsRebuilt();
}

int BoardModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(cells_.size());
}

int BoardModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

void BoardModel::describe(bool stepDots) {
  const int rows = board_.rowCount();
  // All three per-row vectors follow the current row count, so slot indexes stay valid.
  cells_.resize(static_cast<size_t>(rows));
  dots_.resize(static_cast<size_t>(rows));
  shownDots_.resize(static_cast<size_t>(rows));
  for (int i = 0; i < rows; ++i) {
    const auto slot = static_cast<size_t>(i);
    const RowState& row = board_.row(i);
    const ModemWorkerTexts texts = board_.modemTexts(i);
    bool advances = false;
    // The length of the status text without dots; `advances` reports whether this status animates
    // its dots.
    const size_t plain = statusText(row, texts, board_.imagePlatform(), &advances).size();
    if (stepDots) {
      cells_[slot] = describeRow(i, row, texts, board_.imagePlatform(), &dots_[slot]);
      // Dots shown = the described length minus the plain length. For example, 14 characters
      // against 11 gives 3 dots, which is stored for the next refresh.
      shownDots_[slot] = cells_[slot].status.size() - plain;
    } else {
      // Between drawings the dots stay as last drawn.
      cells_[slot] = describeRow(i, row, texts, board_.imagePlatform(), nullptr);
      // refresh re-adds the dots of the last drawing to an animated status, so the text keeps its
      // place between drawings.
      if (advances) cells_[slot].status.append(shownDots_[slot], '.');
    }
  }
}

void BoardModel::rowsRebuilt() {
  beginResetModel();
  // Fresh counters and zero shown dots, set inside begin/endResetModel so views drop every old row
  // before the new cells are read.
  dots_.assign(static_cast<size_t>(board_.rowCount()), DotCounter{});
  shownDots_.assign(static_cast<size_t>(board_.rowCount()), 0);
  describe(false);
  endResetModel();
}

void BoardModel::redraw() {
  // dataChanged cannot describe added or removed rows, so a changed count turns into a full reset.
  if (static_cast<int>(cells_.size()) != board_.rowCount()) return rowsRebuilt();
  describe(true);
  if (!cells_.empty()) {
    // One dataChanged covers the whole table. It is skipped for an empty board, where rowCount() -
    // 1 would be -1.
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
  }
}

void BoardModel::refresh() {
  if (static_cast<int>(cells_.size()) != board_.rowCount()) return rowsRebuilt();
  describe(false);
  if (!cells_.empty()) {
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
  }
}

QVariant BoardModel::data(const QModelIndex& index, int role) const {
  // A row past the cache gives an empty variant instead of reading out of bounds.
  if (!index.isValid() || index.row() >= static_cast<int>(cells_.size())) return {};
  const RowCells& c = cells_[static_cast<size_t>(index.row())];
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      switch (column) {
        case kColumnNumber:
          return qText(c.number);
        case kColumnCom:
          return qText(c.com);
        case kColumnProgress:
          return qText(c.progressText);
        case kColumnTime:
          return qText(c.time);
        case kColumnStatus:
          return qText(c.status);
        case kColumnResult:
          return qText(c.result);
        default:
          return {};
      }
    case Qt::ForegroundRole:
      // Grey text on greyed rows takes priority over the result colour.
      if (c.greyed) return qColour(kRowGreyText);
      if (column == kColumnResult && !c.result.empty()) return qColour(c.resultColour);
      return {};
    case Qt::BackgroundRole:
      return c.greyed ? QVariant(qColour(kRowGreyBackground)) : QVariant();
    case Qt::TextAlignmentRole:
      if (column == kColumnProgress || column == kColumnIndicator) return int(Qt::AlignCenter);
      return int(Qt::AlignLeft | Qt::AlignVCenter);
    case kPercentRole:
      return c.percent;
    case kBarColourRole:
      return qColour(c.barColour);
    case kIconRole:
      return c.iconIndex;
    case kGreyedRole:
      return c.greyed;
    default:
      return {};
  }
}

QVariant BoardModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal display captions exist; the vertical header gets nothing.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= kColumnCount) return {};
  return QString::fromLatin1(kCaptions[section]);
}

}  // namespace zor::gui
