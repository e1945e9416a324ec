// The board view draws the core's cells: texts, colours, greyed rows, the
// dots that step once per redraw, and the progress bar painted into its
// inset rectangle.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <vector>

#include "BoardDelegate.h"
#include "BoardModel.h"

namespace zor::gui {
namespace {

// Serves whatever rows a test stores. row() uses at(), so an index past the end throws. modemTexts
// ignores its row and returns the same texts for every row.
class FixedRows : public BoardRows {
 public:
  int rowCount() const override { return static_cast<int>(rows.size()); }
  const RowState& row(int index) const override { return rows.at(static_cast<size_t>(index)); }
  ModemWorkerTexts modemTexts(int) const override { return texts; }
  int imagePlatform() const override { return platform; }

  std::vector<RowState> rows;
  ModemWorkerTexts texts;
  int platform = 2;
};

// Every row gets the ports COM5 and COM12, shown as COM5-(V)COM12. It also gets an elapsed value
// of 3725, shown as 01:02:05 (3725 s is 1 h, 2 min and 5 s).
RowState rowWith(RowStatus status, uint16_t progress, int result = kResultNone,
                 std::string label = "") {
  RowState row;
  row.status = status;
  row.progress = progress;
  row.result = result;
  row.label = std::move(label);
  row.portName = "COM5";
  row.virtualPortName = "COM12";
  row.elapsed = 3725;
  return row;
}

QString text(const BoardModel& model, int row, int column) {
  return model.data(model.index(row, column), Qt::DisplayRole).toString();
}

QColor colour(const BoardModel& model, int row, int column, int role) {
  return model.data(model.index(row, column), role).value<QColor>();
}

TEST(BoardCells, RowsShowTheCoreTextsAndColours) {
  FixedRows rows;
  // Row 0 is downloading, row 1 is idle after a success and row 2 has failed. Only row 2's status
  // is expected to take failureText.
  rows.rows = {rowWith(kStatusDownloading, 0xFF40), rowWith(kStatusIdle, 0, kResultSuccess),
               rowWith(kStatusFailed, 20, kResultFailure)};
  rows.texts.failureText = "Verify version failed";
  BoardModel model(rows);
  model.redraw();

  // The CP side at 64 %.
  EXPECT_EQ(text(model, 0, kColumnNumber), "1");
  EXPECT_EQ(text(model, 0, kColumnCom), "COM5-(V)COM12");
  EXPECT_EQ(text(model, 0, kColumnStatus), "CP downloading application");
  EXPECT_EQ(text(model, 0, kColumnProgress), "64%");
  EXPECT_EQ(text(model, 0, kColumnTime), "01:02:05");
  EXPECT_EQ(model.data(model.index(0, kColumnProgress), kPercentRole).toInt(), 64);
  EXPECT_EQ(colour(model, 0, kColumnProgress, kBarColourRole), QColor(49, 105, 198));
  EXPECT_EQ(model.data(model.index(0, kColumnIndicator), kIconRole).toInt(), kStatusDownloading);

  // Released after SUCCESS: status empty, the result stays, in green.
  EXPECT_EQ(text(model, 1, kColumnStatus), "");
  EXPECT_EQ(text(model, 1, kColumnResult), "SUCCESS");
  EXPECT_EQ(colour(model, 1, kColumnResult, Qt::ForegroundRole), QColor(0, 128, 0));
  EXPECT_EQ(colour(model, 1, kColumnProgress, kBarColourRole), QColor(0, 128, 0));

  // A failure shows the modem worker's failure text and FAIL in red.
  EXPECT_EQ(text(model, 2, kColumnStatus), "Verify version failed");
  EXPECT_EQ(text(model, 2, kColumnResult), "FAIL");
  EXPECT_EQ(colour(model, 2, kColumnResult, Qt::ForegroundRole), QColor(255, 0, 0));
}

TEST(BoardCells, DisabledRowsAreGreyInEveryColumn) {
  FixedRows rows;
  rows.rows = {rowWith(kStatusPortUnavailable, 0), rowWith(kStatusWaitingForPhone, 0)};
  BoardModel model(rows);
  // A port-unavailable row shows this fixed text. It is greyed in every column, while the waiting
  // row next to it has no background value at all.
  EXPECT_EQ(text(model, 0, kColumnStatus), "The COM is disabled.");
  for (int column = 0; column < kColumnCount; ++column) {
    SCOPED_TRACE(column);
    EXPECT_EQ(colour(model, 0, column, Qt::BackgroundRole), QColor(240, 240, 240));
    EXPECT_EQ(colour(model, 0, column, Qt::ForegroundRole), QColor(128, 128, 128));
    EXPECT_FALSE(model.data(model.index(1, column), Qt::BackgroundRole).isValid());
  }
}

TEST(BoardCells, DotsStepOncePerRedrawNotPerChange) {
  FixedRows rows;
  rows.rows = {rowWith(kStatusDownloading, 37, kResultNone, "(USBLoad)")};
  BoardModel model(rows);
  std::vector<QString> drawn;
  // Each pass redraws once and then refreshes twice. The status gains one dot per redraw only and
  // wraps to none after three, so five redraws give base, one, two, three dots, then base again.
  for (int i = 0; i < 5; ++i) {
    model.redraw();
    // Changes between drawings leave the animation where it is.
    model.refresh();
    model.refresh();
    drawn.push_back(text(model, 0, kColumnStatus));
  }
  const QString base = QStringLiteral("Downloading the image(USBLoad)");
  EXPECT_EQ(drawn, (std::vector<QString>{base, base + ".", base + "..", base + "...", base}));

  // New rows start their dots afresh.
  model.redraw();
  rows.rows.push_back(rowWith(kStatusWaitingForPhone, 0));
  model.rowsRebuilt();
  model.redraw();
  EXPECT_EQ(text(model, 0, kColumnStatus), base);
  EXPECT_EQ(text(model, 1, kColumnStatus), "Checking the phone");
}

TEST(BoardCells, ProgressBarIsInsetAndProportional) {
  // The cell is 104 by 30 at (10,20). The bar starts 2 px in and 4 px down, is 22 px tall and uses
  // an inner width of 104 - 4 = 100, so its width in pixels equals the percent: 64 gives x 12,
  // width 64.
  const QRect cell(10, 20, 104, 30);
  EXPECT_EQ(progressBarRect(cell, 64), QRect(12, 24, 64, 22));
  EXPECT_EQ(progressBarRect(cell, 0).width(), 0);
  EXPECT_EQ(progressBarRect(cell, 100), QRect(12, 24, 100, 22));
}

TEST(BoardCells, DelegatePaintsTheBarInItsColour) {
  FixedRows rows;
  rows.rows = {rowWith(kStatusDownloading, 50)};
  BoardModel model(rows);
  BoardDelegate delegate;
  // The image is the size of the cell and sits at the origin, so 50 % paints x 2..51, y 4..25.
  // Pixel (5,6) lies inside the bar, (90,6) lies past it, and (1,15) and (5,2) lie in the inset.
  QImage image(104, 30, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    delegate.paint(&painter, option, model.index(0, kColumnProgress));
  }
  // Inside the bar (left half, away from the centred text), then past it.
  EXPECT_EQ(QColor(image.pixel(5, 6)), QColor(49, 105, 198));
  EXPECT_EQ(QColor(image.pixel(90, 6)), QColor(Qt::white));
  // The inset stays unpainted.
  EXPECT_EQ(QColor(image.pixel(1, 15)), QColor(Qt::white));
  EXPECT_EQ(QColor(image.pixel(5, 2)), QColor(Qt::white));
}

}  // namespace
}  // namespace zor::gui
