// ZOR as a program: started twice, the second start hands over to the first
// and ends, leaving one instance; started with a command line, it merges
// without any window or display.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>

#include "gui_test_support.h"

namespace zor::gui {
namespace {

TEST(SecondStart, LeavesOneInstance) {
  test::ProgramHome home;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("ZOR_HOME", QString::fromStdString(home.path()));
  // Each instance pictures itself after some seconds and ends without
  // asking: a clean end however the test goes. The first lives long enough
  // for the second to find it even on a loaded machine; a second that ran
  // as an instance of its own would leave its picture behind.
  auto ending = [&](const char* picture, int seconds) {
    QProcessEnvironment withEnd = environment;
    withEnd.insert("ZOR_SCREENSHOT",
                   QString::fromStdString(home.file(picture)) + ":" + QString::number(seconds));
    return withEnd;
  };
  QProcess first;
  first.setProcessEnvironment(ending("first.png", 8));
  first.start(ZOR_PATH, {});
  ASSERT_TRUE(first.waitForStarted(5000));
  // Its main window opens the run log; the window is published right after.
  ASSERT_TRUE(
      test::waitUntil([&] { return std::filesystem::exists(home.file("ZORLog.txt")); }, 10000));

  QProcess second;
  second.setProcessEnvironment(ending("second.png", 1));
  second.start(ZOR_PATH, {});
  ASSERT_TRUE(second.waitForFinished(7000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
  EXPECT_FALSE(std::filesystem::exists(home.file("second.png")));
  EXPECT_EQ(first.state(), QProcess::Running);

  ASSERT_TRUE(first.waitForFinished(20000));
  EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
  EXPECT_TRUE(std::filesystem::exists(home.file("first.png")));
}

TEST(BatchCommandLine, MergesWithoutADisplay) {
  test::ProgramHome home;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    environment.remove(name);
  }
  environment.insert("ZOR_HOME", QString::fromStdString(home.path()));
  QProcess zor;
  zor.setProcessEnvironment(environment);
  zor.start(ZOR_PATH, {QString::fromStdString("1.2.3.4,0," + home.file("out.bin") + ",,2,")});
  ASSERT_TRUE(zor.waitForFinished(20000));
  const std::string errors = zor.readAllStandardError().toStdString();
  EXPECT_EQ(zor.exitStatus(), QProcess::NormalExit) << errors;
  // A failed merge too ends with 0, as the station's scripts expect.
  EXPECT_EQ(zor.exitCode(), 0) << errors;
  // A window would have needed a display: only the merge's lines are there
  // (no component row in an empty home, so nothing to merge).
  EXPECT_EQ(errors,
            "message: No component is checked to merge!\n"
            "merge failed: no component row is checked: nothing to merge\n");
}

}  // namespace
}  // namespace zor::gui
