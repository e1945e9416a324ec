// The merge board: rows per platform, files that vanished, browsing, the
// paths kept across platforms, and the menu's merge with its dialogs.
#include "MergeView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include "../core/merge/merge_fixture.h"
#include "ControlIds.h"
#include "GuiOperator.h"
#include "MainFrame.h"
#include "VersionDlg.h"
#include "gui_test_support.h"
#include "image/platform.h"
#include "merge/merge_rows_store.h"

namespace zor::gui {
namespace {

using test::MessageRecorder;
using test::onNextModal;
using test::ProgramHome;

// Each test gets a fresh program home, a settings store over that home's ini file and a GUI
// operator; rows saved into `store_` before a view is built are what that view starts from.
class MergeViewTest : public ::testing::Test {
 protected:
  // Writes `size` copies of 'c', so the size column shows exactly `size`: `file("xldr.nb0", 321)`
  // shows "321". Returns the path the rows store.
  std::string file(const std::string& name, size_t size) {
    zor::test::writeFile(home_.file(name), std::string(size, 'c'));
    return home_.file(name);
  }
  QTableWidgetItem* cell(CMergeView& view, int row, int column) {
    return view.grid().item(row, column);
  }

  ProgramHome home_;
  // Members initialise in declaration order, so `home_` must stay above `store_`, which reads
  // `home_.ini()`.
  SettingsStore store_{home_.ini()};
  GuiOperator op_;
};

TEST_F(MergeViewTest, VanishedFileShowsItsPathUncheckedAndUncheckable) {
  MergeRowSettings saved;
  saved.paths[kRowCp] = home_.file("gone.bin");
  saved.paths[kRowXldr] = file("xldr.nb0", 321);
  // Saved before the view is constructed, so the rows it shows come from the store.
  saveMergeRows(store_, saved);

  CMergeView view(store_, op_, home_.path());
  // The spy is attached before `setPlatform`, so the single title that call emits is counted.
  QSignalSpy titles(&view, &CMergeView::titleChanged);
  view.setPlatform(kPlatformQc6020);
  ASSERT_EQ(titles.count(), 1);
  EXPECT_EQ(titles.at(0).at(0).toString(), "ImageMerge(CDMA 1X(QC6020))");
  ASSERT_EQ(view.grid().rowCount(), 10);
  EXPECT_EQ(view.grid().horizontalHeaderItem(kColumnFileType)->text(), "FileType");
  EXPECT_EQ(view.grid().horizontalHeaderItem(kColumnFilePath)->text(), "FilePath");

  // The CP row names a file that was never written: its path stays shown, but it cannot be ticked
  // and its size and time are blank.
  QTableWidgetItem* gone = cell(view, kRowCp, kColumnCheck);
  EXPECT_EQ(gone->checkState(), Qt::Unchecked);
  EXPECT_FALSE(gone->flags() & Qt::ItemIsUserCheckable);
  EXPECT_EQ(cell(view, kRowCp, kColumnFilePath)->text().toStdString(), home_.file("gone.bin"));
  EXPECT_EQ(cell(view, kRowCp, kColumnFileSize)->text(), "");
  EXPECT_EQ(cell(view, kRowCp, kColumnModifyTime)->text(), "");

  EXPECT_EQ(cell(view, kRowXldr, kColumnCheck)->checkState(), Qt::Checked);
  EXPECT_TRUE(cell(view, kRowXldr, kColumnCheck)->flags() & Qt::ItemIsUserCheckable);
  EXPECT_EQ(cell(view, kRowXldr, kColumnFileSize)->text(), "321");
  EXPECT_EQ(cell(view, kRowXldr, kColumnFileType)->text(), "XLDR");
  // Merge stays enabled with one usable checked row left, here XLDR.
  EXPECT_TRUE(view.mergeEnabled());
}

TEST_F(MergeViewTest, BrowseButtonSitsOnTheSelectedRowAndTicksIt) {
  MergeRowSettings saved;
  saved.paths[kRowLogo] = file("old.bmp", 10);
  saveMergeRows(store_, saved);
  CMergeView view(store_, op_, home_.path());
  // The view is sized and shown so that `isVisible` and the button's geometry are meaningful.
  view.resize(800, 400);
  view.show();
  view.setPlatform(kPlatformQc6085);
  EXPECT_FALSE(view.browseButton().isVisible());

  // The operator clears the row, then picks a file for it.
  cell(view, kRowLogo, kColumnCheck)->setCheckState(Qt::Unchecked);
  // The board's checked flag is polled rather than read at once, so the test still holds if the
  // board follows the cell later.
  ASSERT_TRUE(test::waitUntil([&] { return !view.board().rows()[kRowLogo].checked; }));
  view.grid().setCurrentCell(kRowLogo, kColumnFileType);
  ASSERT_TRUE(view.browseButton().isVisible());
  EXPECT_EQ(view.browseButton().text(), "...");
  // The button is laid over the `kColumnButton` cell of the current row.
  EXPECT_EQ(view.browseButton().geometry(),
            view.grid().visualRect(view.grid().model()->index(kRowLogo, kColumnButton)));

  const std::string picked = file("new.bmp", 99);
  QString filterSeen, directorySeen;
  // The hook stands in for the file dialog. It gets the row, the filter and the start directory,
  // and returns the chosen path.
  view.setBrowseHook([&](int row, const QString& filter, const QString& dir) {
    EXPECT_EQ(row, kRowLogo);
    filterSeen = filter;
    directorySeen = dir;
    return std::optional<std::string>(picked);
  });
  QTest::mouseClick(&view.browseButton(), Qt::LeftButton);
  EXPECT_TRUE(filterSeen.contains("*.bmp"));
  // Browsing starts in the program home.
  EXPECT_EQ(directorySeen.toStdString(), home_.path());
  EXPECT_EQ(cell(view, kRowLogo, kColumnCheck)->checkState(), Qt::Checked);
  EXPECT_EQ(cell(view, kRowLogo, kColumnFileSize)->text(), "99");
  EXPECT_EQ(cell(view, kRowLogo, kColumnFilePath)->text().toStdString(), picked);

  // A typed path is taken without ticking a cleared row.
  cell(view, kRowLogo, kColumnCheck)->setCheckState(Qt::Unchecked);
  // Editing the path cell re-reads the file (old.bmp, 10 bytes) but leaves the check box as it
  // was.
  cell(view, kRowLogo, kColumnFilePath)->setText(QString::fromStdString(home_.file("old.bmp")));
  ASSERT_TRUE(test::waitUntil(
      [&] { return cell(view, kRowLogo, kColumnFileSize)->text() == QStringLiteral("10"); }));
  EXPECT_EQ(cell(view, kRowLogo, kColumnCheck)->checkState(), Qt::Unchecked);
}

// The view lives in an inner scope, so the rows are loaded only after it is destroyed; the modem
// paths must already be in the store by then.
TEST_F(MergeViewTest, DualModuleToNxp5209LeavesNineRowsAndKeepsTheOtherPaths) {
  {
    CMergeView view(store_, op_, home_.path());
    view.setPlatform(kPlatformDualModule);
    ASSERT_EQ(view.grid().rowCount(), 13);
    EXPECT_EQ(cell(view, kRowCp, kColumnFileType)->text(), "CP(QC6085)");
    EXPECT_EQ(view.windowTitle(), "ImageMerge(Dual Module(QC6085+SC6600))");
    view.setBrowseHook([&](int row, const QString&, const QString&) {
      return std::optional<std::string>(file("modem" + std::to_string(row), 4));
    });
    // `browse` calls the hook directly, so each modem row gets its own 4-byte file "modem<row>".
    for (int row = kRowModemNv; row <= kRowModemNv1; ++row) view.browse(row);
    // NXP5209 shows 9 rows, which hides the modem rows, but their paths must survive in the store.
    view.setPlatform(kPlatformNxp5209);
    EXPECT_EQ(view.grid().rowCount(), 9);
    EXPECT_EQ(cell(view, kRowCp, kColumnFileType)->text(), "CP");
    EXPECT_EQ(view.windowTitle(), "ImageMerge(GSM/EGPRS(NXP5209))");
  }
  MergeRowSettings stored;
  loadMergeRows(store_, stored);
  for (int row = kRowModemNv; row <= kRowModemNv1; ++row) {
    EXPECT_EQ(stored.paths[static_cast<size_t>(row)], home_.file("modem" + std::to_string(row)));
    EXPECT_EQ(stored.addresses[static_cast<size_t>(row)], 0u);
  }
}

// Answers the version dialogs in turn with `texts`, then runs `then`.
void answerVersions(QStringList texts, std::function<void()> then = {}) {
  // An empty list ends the chain, and `then` runs there. That lets a caller arm the file dialog
  // only after the last version dialog has been answered.
  if (texts.isEmpty()) {
    if (then) then();
    return;
  }
  // The lambda is `mutable` so `takeFirst` can shrink its own copy of `texts`. Each handler arms
  // the next one after accepting.
  onNextModal<CVersionDlg>([texts, then](CVersionDlg* dialog) mutable {
    dialog->findChild<QLineEdit*>(controlName(ids::kVersionText))->setText(texts.takeFirst());
    dialog->accept();
    answerVersions(texts, then);
  });
}

TEST_F(MergeViewTest, MenuMergeAsksTwiceForTheVersionThenForTheFile) {
  MergeRowSettings saved;
  saved.paths[kRowCp] = file("cp.bin", 1000);
  saveMergeRows(store_, saved);
  CMergeView view(store_, op_, home_.path());
  auto helpers = std::make_shared<zor::test::FakeHelpers>();
  view.setMergeHelpers(helpers);
  view.setPlatform(kPlatformQc6020);
  QSignalSpy status(&view, &CMergeView::statusText);

  // No to the confirmation ends the command.
  MessageRecorder messages(op_, MessageAnswer::kNo);
  // The recorder answers No, so the command stops at the confirmation and no version dialog opens.
  view.mergeCommand();
  EXPECT_EQ(messages.texts(), std::vector<std::string>{kMergeConfirmQuestion});

  // Two different versions: the mismatch message.
  messages.shown.clear();
  messages.answers = {MessageAnswer::kYes};
  // Both version dialogs are answered, but the versions differ, so the mismatch message follows
  // the confirmation.
  answerVersions({"1.2.3.4", "1.2.3.5"});
  view.mergeCommand();
  EXPECT_EQ(messages.texts(),
            (std::vector<std::string>{kMergeConfirmQuestion, kVersionMismatchMessage}));

  // Matching versions and a file: the image, checked, and the status text.
  const std::string output = home_.file("merged.bin");
  messages.answers = {MessageAnswer::kYes};
  answerVersions({"1.2.3.4", "1.2.3.4"}, [output] {
    onNextModal<QFileDialog>([output](QFileDialog* dialog) {
      // The dialog leaves its name field alone while that field has the
      // focus (someone may be typing): take the focus away first.
      if (QWidget* focused = dialog->focusWidget()) focused->clearFocus();
      dialog->selectFile(QString::fromStdString(output));
      static_cast<QDialog*>(dialog)->accept();
    });
  });
  view.mergeCommand();
  EXPECT_TRUE(helpers->ddrArguments.empty());  // neither RAMInit nor XLDR checked
  ASSERT_EQ(status.count(), 1);
  EXPECT_EQ(status.at(0).at(0).toString(), "Merge successfully.");
  // Checks that the output file is a valid merged image.
  auto check = zor::test::checkMergedImage(output);
  EXPECT_TRUE(check.passed()) << check.reason;
}

TEST_F(MergeViewTest, MainWindowTabAndMergeCommandFollowTheBoard) {
  MergeRowSettings saved;
  saved.paths[kRowCp] = file("cp.bin", 10);
  saveMergeRows(store_, saved);
  CMainFrame frame(home_.path());
  // Every platform question is answered with QC6020.
  frame.guiOperator().setPlatformHook([](int) { return kPlatformQc6020; });
  QAction* merge = frame.command(QStringLiteral("&Merge..."));
  ASSERT_NE(merge, nullptr);
  // Until the merge window is open, the menu command is disabled, even though a CP path is saved.
  EXPECT_FALSE(merge->isEnabled());

  frame.showMergeWindow();
  ASSERT_TRUE(frame.mergeWindowOpen());
  const int tab = frame.documents().indexOf(&frame.mergeView());
  EXPECT_EQ(frame.documents().tabText(tab), "ImageMerge(CDMA 1X(QC6020))");
  EXPECT_TRUE(merge->isEnabled());
  // Unchecking the only checked row must disable the menu command straight away.
  frame.mergeView().grid().item(kRowCp, kColumnCheck)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(merge->isEnabled());
}

}  // namespace
}  // namespace zor::gui
