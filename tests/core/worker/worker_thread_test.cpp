// A worker whose thread the system cannot create: logged, the slot's worker
// stays dead, and the board goes on with the other slots.
#include "worker/worker_thread.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "board/download_board.h"
#include "log/run_log.h"
#include "temp_device_map.h"
#include "zor/platform/virtual_serial.h"

namespace zor {
namespace {

// Counts the message boxes; core_tests has its own RecordingOperator.
class CountingOperator : public OperatorInterface {
 public:
  MessageAnswer showMessage(std::string_view, MessageButtons, MessageIcon) override {
    ++messages;
    return MessageAnswer::kCancel;
  }
  int choosePlatform(int preset) override { return preset; }
  void focusImagePath() override {}
  int messages = 0;
};

TEST(WorkerThread, OneThatCannotBeCreatedLeavesItsSlotDeadAndTheBoardGoingOn) {
  test::TempDeviceMap map;
  const std::string logPath = map.dir().file("ZORLog.txt");
  ASSERT_TRUE(RunLog::instance().open(logPath, kLogError));
  CountingOperator op;
  // The first thread a board creates is slot 0's serial boot worker.
  failNextWorkerThreads(1, EAGAIN);
  std::unique_ptr<DownloadBoard> board;
  ASSERT_NO_THROW(board = std::make_unique<DownloadBoard>(op));

  auto job = std::make_shared<JobContext>();
  job->options.downloadMode = kModeComUsb;
  job->options.comUsbNum = 2;
  job->options.customCom[0] = "COM3";
  job->options.customCom[1] = "COM4";
  auto image = std::make_shared<CheckedImage>();
  image->path = map.dir().file("image.bin");
  test::writeFile(image->path, "image");
  job->image = image;
  platform::VirtualSerialPort com3;
  platform::VirtualSerialPort com4;
  ASSERT_EQ(com3.plug("\\Device\\Serial3", "COM3"), 0);
  ASSERT_EQ(com4.plug("\\Device\\Serial4", "COM4"), 0);
  board->setJob(job);
  board->buildRows();
  board->run();
  // Both ports are there: the dead worker's row cannot use its port, the
  // other row waits for its phone.
  EXPECT_EQ(board->row(0).status, kStatusPortUnavailable);
  EXPECT_EQ(board->row(1).status, kStatusWaitingForPhone);
  EXPECT_EQ(op.messages, 0);
  board->stopAndWait();
  board.reset();
  RunLog::instance().close();
  const std::string log = test::readFile(logPath);
  EXPECT_NE(log.find("error: file ..\\Src\\CommDownload, line "), std::string::npos) << log;
  EXPECT_NE(log.find(": CreateThread failed with error 11."), std::string::npos) << log;
}

}  // namespace
}  // namespace zor
