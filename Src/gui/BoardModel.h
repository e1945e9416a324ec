#pragma once
// The download board's rows as a Qt table: the cells the core describes for
// each row, taken once per drawing so the status dots step once per redraw.
#include <QAbstractTableModel>
#include <vector>

#include "board/cell_texts.h"

#include "board/download_board.h"

namespace zor::gui {

// What the model draws from: the board's rows (tests give rows of their own).
class BoardRows {
 public:
  virtual ~BoardRows() = default;
  virtual int rowCount() const = 0;
  virtual const RowState& row(int index) const = 0;
  virtual ModemWorkerTexts modemTexts(int index) const = 0;
  virtual int imagePlatform() const = 0;
};

class DownloadBoardRows final : public BoardRows {
 public:
  explicit DownloadBoardRows(const DownloadBoard& board) : board_(board) {}
  int rowCount() const override { return board_.rowCount(); }
  const RowState& row(int index) const override { return board_.row(index); }
  ModemWorkerTexts modemTexts(int index) const override { return board_.modemTexts(index); }
  int imagePlatform() const override { return board_.imagePlatform(); }

 private:
  const DownloadBoard& board_;
};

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
  // `rows` outlives the model.
  explicit BoardModel(const BoardRows& rows, QObject* parent = nullptr);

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

  const BoardRows& board_;
  std::vector<DotCounter> dots_;
  std::vector<size_t> shownDots_;  // dots of the last drawing, per row
  std::vector<RowCells> cells_;
};

}  // namespace zor::gui
