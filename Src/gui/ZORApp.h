#pragma once
// CZORApp: starting the interactive tool. One instance at a time; the
// settings and the run log come from the data directory.
#include <memory>
#include <string>

#include "SingleInstance.h"

namespace zor::gui {

class CMainFrame;

class CZORApp {
 public:
  CZORApp();
  ~CZORApp();

  // False when this start must end at once: the data directory cannot be
  // written (the operator has been told), or another instance runs and has
  // been brought to the front. Needs a QApplication.
  bool InitInstance();

  CMainFrame* mainFrame() const { return mainFrame_.get(); }

  // ZOR_SCREENSHOT=FILE[:SECONDS]: after SECONDS (default 5) the main window
  // is saved as a PNG to FILE and the program ends without asking. Used to
  // picture the tool for its documentation.
  void armScreenshot(const std::string& request);

 private:
  SingleInstance instance_;
  std::unique_ptr<CMainFrame> mainFrame_;
};

}  // namespace zor::gui
