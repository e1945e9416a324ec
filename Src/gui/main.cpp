// ZOR: the operator's download tool. With arguments it merges one image
// from the command line and ends, without any window.
#include <QApplication>

#include "BatchMerge.h"
#include "TsanSuppressions.h"
#include "ZORApp.h"

ZOR_GUI_TSAN_SUPPRESSIONS

int main(int argc, char** argv) {
  if (argc > 1) return zor::gui::runBatchMerge(zor::gui::joinedCommandLine(argc, argv));
  QApplication application(argc, argv);
  zor::gui::CZORApp app;
  if (!app.InitInstance()) return 0;
  return QApplication::exec();
}
