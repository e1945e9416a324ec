// The GUI operator: a worker's question is shown on the GUI thread as a
// modal box with the exact text, buttons and icon, and the worker gets the
// answer; after shutdown a worker is answered at once and never hangs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QThread>
#include <atomic>
#include <thread>

#include "FileFilter.h"
#include "GuiOperator.h"
#include "ReadDlg.h"
#include "gui_test_support.h"
#include "temp_dir.h"

namespace zor::gui {
namespace {

using test::onNextModal;
using test::waitUntil;

// A std::thread plays the download worker. The GUI thread turns the event loop inside waitUntil,
// which lets the queued box show and be answered.
TEST(GuiOperator, WorkerMessageShowsOnTheGuiThreadAndReturnsTheAnswer) {
  GuiOperator op;
  QString text;
  QString title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  bool onGuiThread = false;
  onNextModal<QMessageBox>([&](QMessageBox* box) {
    text = box->text();
    title = box->windowTitle();
    icon = box->icon();
    // Records whether the box was built on the application's thread rather than on the worker.
    onGuiThread = QThread::currentThread() == qApp->thread();
    EXPECT_NE(box->button(QMessageBox::Retry), nullptr);
    EXPECT_NE(box->button(QMessageBox::Cancel), nullptr);
    // The Retry click must reach the blocked worker as MessageAnswer::kRetry.
    box->button(QMessageBox::Retry)->click();
  });
  // Atomic because the worker writes it while the GUI thread polls it.
  std::atomic<bool> done{false};
  MessageAnswer answer = MessageAnswer::kCancel;
  std::thread worker([&] {
    answer =
        op.showMessage("Can't open COM7!\t", MessageButtons::kRetryCancel, MessageIcon::kWarning);
    done = true;
  });
  // Uses waitUntil's default five-second limit.
  EXPECT_TRUE(waitUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(answer, MessageAnswer::kRetry);
  EXPECT_EQ(text, "Can't open COM7!\t");
  // The title is "ZOR" whatever the message says.
  EXPECT_EQ(title, "ZOR");
  EXPECT_EQ(icon, QMessageBox::Warning);
  EXPECT_TRUE(onGuiThread);
}

// reject() stands for Escape. For Yes/No buttons the answer must come back as kNo.
TEST(GuiOperator, EscapeCountsAsTheCautiousButton) {
  GuiOperator op;
  onNextModal<QMessageBox>([](QMessageBox* box) { box->reject(); });
  EXPECT_EQ(op.showMessage("Runing. Do you want to close?\t", MessageButtons::kYesNo,
                           MessageIcon::kQuestion),
            MessageAnswer::kNo);
}

TEST(GuiOperator, AfterShutdownWorkersAreAnsweredAtOnce) {
  GuiOperator op;
  // A worker already waiting when the windows go is released too.
  std::atomic<bool> done{false};
  // Starts at kOk so that a kCancel result proves showMessage set it.
  MessageAnswer answer = MessageAnswer::kOk;
  std::thread worker([&] {
    answer = op.showMessage("Save?\t", MessageButtons::kOkCancel, MessageIcon::kQuestion);
    done = true;
  });
  // The GUI thread never turns its loop for the question: it shuts down.
  while (!done) {
    // shutdown() repeats until the worker returns. This covers a worker that has not yet asked and
    // one already waiting for an answer.
    op.shutdown();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  worker.join();
  EXPECT_EQ(answer, MessageAnswer::kCancel);
  // After shutdown, a save request from another thread returns nullopt at once, without any
  // dialog.
  std::thread later([&] { EXPECT_EQ(op.askSaveFile(SaveFileRequest{}), std::nullopt); });
  later.join();
}

// A progress window is keyed by the owner's address; the int serves only as an identity.
TEST(GuiOperator, ReadBackWindowFollowsItsWorker) {
  GuiOperator op;
  int owner = 0;
  std::thread worker([&] {
    // The worker returns without waiting, so the test polls until the window exists and shows the
    // updated text.
    op.showProgressText(&owner);
    op.updateProgressText(&owner, "Now is reading(12KB)......");
  });
  ASSERT_TRUE(waitUntil([&] {
    return op.progressWindow(&owner) != nullptr && !op.progressWindow(&owner)->text().isEmpty();
  }));
  worker.join();
  EXPECT_EQ(op.progressWindow(&owner)->text(), "Now is reading(12KB)......");
  EXPECT_TRUE(op.progressWindow(&owner)->isVisible());
  // Closing removes the window, so the lookup by owner returns null.
  op.closeProgressText(&owner);
  EXPECT_EQ(op.progressWindow(&owner), nullptr);
}

TEST(GuiOperator, SaveDialogForAWorkerUsesTheRequestedFilterAndExtension) {
  zor::test::TempDir dir;
  GuiOperator op;
  QStringList filters;
  onNextModal<QFileDialog>([&](QFileDialog* dialog) {
    filters = dialog->nameFilters();
    // Reaches the dialog's name field by its object name and types a name without the extension.
    dialog->findChild<QLineEdit*>("fileNameEdit")->setText("phone1");
    // accept is called by name. If the dialog ignores it while still busy, onNextModal answers
    // again.
    QMetaObject::invokeMethod(dialog, "accept");
  });
  SaveFileRequest request;
  request.defaultExtension = "nb0";
  // Station filter format: description and pattern pairs separated by '|', ended by "||".
  request.filter = "Flash Files (*.nb0)|*.nb0|All Files (*.*)|*.*||";
  request.initialDirectory = dir.path().string();
  std::optional<std::string> chosen;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    chosen = op.askSaveFile(request);
    done = true;
  });
  EXPECT_TRUE(waitUntil([&] { return done.load(); }));
  worker.join();
  // "*.*" becomes "*", and the default extension nb0 is appended to the typed name phone1.
  EXPECT_EQ(filters, (QStringList{"Flash Files (*.nb0)", "All Files (*)"}));
  EXPECT_EQ(chosen, dir.file("phone1.nb0"));
}

// Checks that a message box survives the destruction of a read-back window that was active when
// the box opened.
TEST(GuiOperator, ADialogOutlivesAReadBackWindowClosingUnderIt) {
  GuiOperator op;
  int reader = 0;
  op.showProgressText(&reader);
  CReadDlg* window = op.progressWindow(&reader);
  ASSERT_NE(window, nullptr);
  window->activateWindow();
  // Makes the read-back window active when the other worker's question arrives.
  QApplication::setActiveWindow(window);
  // Another worker's question comes while the read-back window is active;
  // that read-back ends before the operator answers.
  onNextModal<QMessageBox>([&](QMessageBox* box) {
    op.closeProgressText(&reader);
    // Flushes deferred deletes, so the read-back window is truly destroyed while the box is still
    // open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    box->button(QMessageBox::Ok)->click();
  });
  std::atomic<bool> done{false};
  std::thread worker([&] {
    op.showMessage("Read back failed!\t", MessageButtons::kOk, MessageIcon::kError);
    done = true;
  });
  EXPECT_TRUE(waitUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(op.progressWindow(&reader), nullptr);
}

// Worked conversions: '|' splits description from pattern, ';' between patterns becomes a space,
// "*.*" becomes "*", the pattern goes in parentheses after a bare description, and an empty filter
// stays empty.
TEST(FileFilter, StationFiltersBecomeQtFilters) {
  const std::pair<const char*, const char*> cases[] = {
      {"Image Files (*.bin)|*.bin|All Files (*.*)|*.*||", "Image Files (*.bin);;All Files (*)"},
      {"CP Files (*.bin;*.APP;*.img)|*.bin;*.APP;*.img||", "CP Files (*.bin *.APP *.img)"},
      {"Read back|*.nb0||", "Read back (*.nb0)"},
      {"", ""},
  };
  for (const auto& [station, qt] : cases) EXPECT_EQ(qtFileFilter(station), qt) << station;
}

}  // namespace
}  // namespace zor::gui
