// The channel says which step of opening a port failed.
#include "comm/Comm.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "log/run_log.h"
#include "temp_device_map.h"
#include "zor/platform/virtual_serial.h"

namespace zor {
namespace {

// Each case fails at a different step of Open. Open must return 0, and the run log must name the
// step that failed.
TEST(CComm, OpenLogsTheStepThatFailed) {
  test::TempDeviceMap map;
  const std::string logPath = map.dir().file("ZORLog.txt");
  ASSERT_TRUE(RunLog::instance().open(logPath, kLogError));
  platform::VirtualSerialPort phone;
  // Only COM12 exists, so COM99 fails at the first step.
  ASSERT_EQ(phone.plug("\\Device\\VQ_COM3", "COM12"), 0);
  struct Case {
    const char* port;
    uint32_t baud;
    uint32_t queue;
    const char* logged;
  };
  // A queue of 0 gets past CreateFile and fails at SetupComm; baud 12345 gets past both earlier
  // steps and fails at SetCommState.
  const Case cases[] = {
      {"COM99", 115200, 8192, "CreateFile failed with error 2."},
      {"COM12", 115200, 0, "SetupComm failed with error 22."},
      {"COM12", 12345, 8192, "SetCommState failed with error 22."},
  };
  for (const Case& c : cases) {
    CComm comm;
    EXPECT_EQ(comm.Open(c.port, c.baud, c.queue, c.queue), 0) << c.logged;
  }
  CComm comm;
  // A good open after the failures shows the port itself works, so each failure came from its
  // inputs.
  EXPECT_EQ(comm.Open("COM12", 115200, 8192, 8192), 1);
  RunLog::instance().close();
  const std::string log = test::readFile(logPath);
  // Each step's message must appear somewhere in the log; the order is not checked.
  for (const Case& c : cases) EXPECT_NE(log.find(c.logged), std::string::npos) << log;
}

// A process that opened the phone's port before the station reads the
// phone's answers: a silent phone makes the channel name it in the run log,
// once.
TEST(CComm, ASilentPhoneNamesOtherProcessesHoldingThePort) {
  test::TempDeviceMap map;
  const std::string logPath = map.dir().file("ZORLog.txt");
  ASSERT_TRUE(RunLog::instance().open(logPath, kLogError));
  platform::VirtualSerialPort phone;
  ASSERT_EQ(phone.plug("\\Device\\VQ_COM3", "COM12"), 0);
  const std::string path = phone.slavePath();
  int ready[2];
  // The pipe makes the parent wait until the child has tried to open the port, so the holder is in
  // place before CComm opens it.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // Only async-signal-safe calls here: open, tell, wait to be killed.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    // The child writes 'n' on failure too, so the parent's read never waits for nothing.
    const char mark = fd >= 0 ? 'y' : 'n';
    (void)!::write(ready[1], &mark, 1);
    // Pausing keeps the descriptor open until the parent kills the child.
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char mark = 0;
  // Closing the parent's write end first means this read returns 0 rather than blocking if the
  // child dies without writing.
  ASSERT_EQ(::read(ready[0], &mark, 1), 1);
  ::close(ready[0]);

  CComm comm;
  EXPECT_EQ(mark, 'y');
  EXPECT_EQ(comm.Open("COM12", 115200, 8192, 8192), 1);
  comm.ReportOtherUsers();
  // The second call must add no entry.
  comm.ReportOtherUsers();
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  RunLog::instance().close();

  const std::string log = test::readFile(logPath);
  const std::string entry =
      "(pid " + std::to_string(holder) + "): it may take the phone's answers.";
  const size_t first = log.find(entry);
  ASSERT_NE(first, std::string::npos) << log;
  // Searching again from just past the first match finds any second copy.
  EXPECT_EQ(log.find(entry, first + 1), std::string::npos) << "reported once per open";
}

}  // namespace
}  // namespace zor
