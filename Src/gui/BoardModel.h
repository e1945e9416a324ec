#pragma once
// The download board's rows as a Qt table: the cells the core describes for
// each row, taken once per drawing so the status dots step once per redraw.
#include <QAbstractTableModel>
#include <vector>

#include "board/cell_texts.h"

namespace zor {
class DownloadBoard;
}

namespace zor::gui {

enum BoardColumn : int {
  kColumnNumber = 0,
  kColumnCom,
  kColumnIndicator,
  kColumnProgress,
  kColumnTime,
  kColumnStatus,
  kColumnResult,
  kColumnCount
};

// Width shares of the columns, in column order.
inline constexpr int kColumnShares[kColumnCount] = {2, 6, 4, 16, 4, 12, 4};

enum BoardRole : int {
  kPercentRole = Qt::UserRole + 1,  // int 0-100 (progress column)
  kBarColourRole,                   // QColor (progress column)
  kIconRole,                        // int status code (indicator column)
  kGreyedRole,                      // bool, every column
};

class BoardModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit BoardModel(const DownloadBoard& board, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The board built new rows: dots start afresh.
  void rowsRebuilt();
  // One drawing: cells from the rows, dots one step on.
  void redraw();
  // Rows changed between drawings: cells again, dots where they are.
  void refresh();

  const RowCells& cells(int row) const { return cells_[static_cast<size_t>(row)]; }

 private:
  void describe(bool stepDots);

  const DownloadBoard& board_;
  std::vector<DotCounter> dots_;
  std::vector<RowCells> cells_;
};

}  // namespace zor::gui
