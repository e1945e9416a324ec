// One QApplication for every GUI test, on the offscreen platform unless the
// caller chose another.
#include <gtest/gtest.h>

#include <QApplication>

#include "TsanSuppressions.h"

ZOR_GUI_TSAN_SUPPRESSIONS

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
