// The channel says which step of opening a port failed.
#include "comm/Comm.h"

#include <gtest/gtest.h>

#include "log/run_log.h"
#include "temp_device_map.h"
#include "zor/platform/virtual_serial.h"

namespace zor {
namespace {

TEST(CComm, OpenLogsTheStepThatFailed) {
  test::TempDeviceMap map;
  const std::string logPath = map.dir().file("ZORLog.txt");
  ASSERT_TRUE(RunLog::instance().open(logPath, kLogError));
  platform::VirtualSerialPort phone;
  ASSERT_EQ(phone.plug("\\Device\\VQ_COM3", "COM12"), 0);
  struct Case {
    const char* port;
    uint32_t baud;
    uint32_t queue;
    const char* logged;
  };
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
  EXPECT_EQ(comm.Open("COM12", 115200, 8192, 8192), 1);
  RunLog::instance().close();
  const std::string log = test::readFile(logPath);
  for (const Case& c : cases) EXPECT_NE(log.find(c.logged), std::string::npos) << log;
}

}  // namespace
}  // namespace zor
