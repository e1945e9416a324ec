/*
 * Checks that processesUsing names another process holding a virtual port's slave end open, and
 * that permissionAdvice stays empty for an openable port and for a path that does not exist. A
 * byte sent through a pipe makes the parent wait until the forked child's open has finished before
 * it queries.
 */
#include "zor/platform/port_users.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <thread>

#include "temp_device_map.h"
#include "zor/platform/deadline.h"
#include "zor/platform/virtual_serial.h"

namespace zor::platform {
namespace {

// Another process that holds the port open is named; this process is not.
TEST(PortUsers, NamesAnotherProcessThatHoldsThePortOpen) {
  test::TempDeviceMap map;
  VirtualSerialPort phone;
  ASSERT_EQ(phone.plug("\\Device\\VQ_COM3", "COM12"), 0);
  EXPECT_TRUE(processesUsing(phone.slavePath()).empty());

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // The child reports through the pipe whether its open worked, then stays in pause, keeping the
    // port open until it is killed.
    const int fd = ::open(phone.slavePath().c_str(), O_RDWR | O_NOCTTY);
    const char byte = fd >= 0 ? 'y' : 'n';
    (void)!::write(ready[1], &byte, 1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'y');
  // The users are taken while the child still holds the port; the size and pid checks come only
  // after kill and waitpid, so a failed check still reaps the child.
  const auto users = processesUsing(phone.slavePath());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].pid, child);
  EXPECT_FALSE(users[0].command.empty());
}

TEST(PortUsers, NoPermissionAdviceForAPortThatCanBeOpened) {
  test::TempDeviceMap map;
  VirtualSerialPort phone;
  ASSERT_EQ(phone.plug("\\Device\\VQ_COM3", "COM12"), 0);
  EXPECT_EQ(permissionAdvice(phone.slavePath()), "");
  EXPECT_EQ(permissionAdvice("/no/such/device"), "");
}

}  // namespace
}  // namespace zor::platform
