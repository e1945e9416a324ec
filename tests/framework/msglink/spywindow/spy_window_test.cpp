// The spy window's dialog, and the program msglinkspy fed on its standard
// input the way the message link feeds it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "spy_dialog.h"
#include "zor/platform/child_process.h"

namespace zor::msglink {
namespace {

QPushButton* button(QWidget& dialog, const QString& text) {
  for (auto* candidate : dialog.findChildren<QPushButton*>())
    if (candidate->text() == text) return candidate;
  return nullptr;
}

TEST(SpyDialogTest, LinesAreAddedAndSelectedClearEmptiesAndExitCloses) {
  SpyDialog dialog("COM7");
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Spy: COM7");
  dialog.addLines({"PC->MS: AA,83,02,00,", "PC->MS: 02,00,79,"});
  dialog.addLines({"MS->PC: AA,83,02,00,02,00,79,"});
  EXPECT_EQ(dialog.lineCount(), 3);
  EXPECT_EQ(dialog.list()->currentRow(), 2);

  dialog.setWindowTitle("changed");
  QTest::mouseClick(button(dialog, "CLEAR"), Qt::LeftButton);
  EXPECT_EQ(dialog.lineCount(), 0);
  EXPECT_EQ(dialog.windowTitle(), "Spy: COM7");

  QTest::mouseClick(button(dialog, "EXIT"), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
}

// Lines arrive in blocks that split them anywhere; the end of the input
// closes the window and ends the program.
TEST(SpyWindowProgramTest, EndsWhenItsInputEnds) {
  platform::ChildProcess window;
  ASSERT_TRUE(window.start(ZOR_SPY_WINDOW_PATH, {"COM7"}));
  EXPECT_TRUE(window.send("PC->MS: AA,8", platform::Deadline::afterMs(5000)));
  EXPECT_TRUE(window.send("3,02,00,\nPC->MS: 02,00,79,\n", platform::Deadline::afterMs(5000)));
  const platform::ProcessRun run = window.finish(platform::Deadline::afterMs(30000));
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
}  // namespace zor::msglink

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
