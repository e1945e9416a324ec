#include "zor/platform/device_map.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "temp_device_map.h"
#include "temp_dir.h"

namespace zor::platform {

void PrintTo(const SerialDevice& d, std::ostream* os) {
  *os << "{" << d.deviceName << " " << d.portName << " " << d.devicePath << " " << d.portPath << " "
      << d.usbIds << "}";
}

namespace {

TEST(DeviceMap, ParsesLinesRobustly) {
  const std::string longName(kMaxDeviceMapLine, 'x');
  struct Case {
    const char* what;
    std::string text;
    std::vector<SerialDevice> expected;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"one line, no final newline",
       "\\Device\\VQ_COM0 COM12 /dev/pts/7",
       {{"\\Device\\VQ_COM0", "COM12", "/dev/pts/7"}}},
      {"tabs, runs of blanks and CRLF",
       "\t\\Device\\Serial4 \t COM5\t\t/dev/ttyS4  \r\n",
       {{"\\Device\\Serial4", "COM5", "/dev/ttyS4"}}},
      {"comments and blank lines",
       "# station ports\n\n   \n  # COM9 /dev/x\nA COM1 /dev/ttyS0\n",
       {{"A", "COM1", "/dev/ttyS0"}}},
      {"short lines skipped, extra fields ignored",
       "A COM1\nB\nC COM3 /dev/c trailing words\n",
       {{"C", "COM3", "/dev/c"}}},
      {"port path and USB ids after the third field, in any order",
       "A COM5 /dev/ttyACM0 usb=1234:5678:02 note path=pci-0:1.2:1.2\n",
       {{"A", "COM5", "/dev/ttyACM0", "pci-0:1.2:1.2", "1234:5678:02"}}},
      {"overlong line skipped, the next one kept",
       longName + " COM1 /dev/a\nB COM2 /dev/b\n",
       {{"B", "COM2", "/dev/b"}}},
      {"line order kept",
       "B COM2 /dev/b\nA COM1 /dev/a\n",
       {{"B", "COM2", "/dev/b"}, {"A", "COM1", "/dev/a"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseDeviceMap(c.text), c.expected) << c.what;
  }
}

TEST(DeviceMap, MissingFileIsAnEmptyMapThatCannotBeOpened) {
  test::TempDeviceMap map;
  bool opened = true;
  EXPECT_TRUE(readDeviceMap(&opened).empty());
  EXPECT_FALSE(opened);
  SerialDevice device;
  EXPECT_FALSE(enumerateSerialDevice(0, device));
  EXPECT_FALSE(lookupPort("COM1").has_value());
}

TEST(DeviceMap, PathComesFromTheEnvironment) {
  {
    test::ScopedEnv env("ZOR_SERIALCOMM", "/tmp/some/map");
    EXPECT_EQ(deviceMapPath(), "/tmp/some/map");
  }
  test::ScopedEnv env("ZOR_SERIALCOMM", "");
  EXPECT_EQ(deviceMapPath(), "/run/zor/serialcomm");
}

TEST(DeviceMap, EnumeratesInLineOrderAndLooksUpFirstMatchWithoutCase) {
  test::TempDeviceMap map;
  test::writeFile(map.path(),
                  "\\Device\\Serial0 COM1 /dev/ttyS0\n"
                  "# \\Device\\VQ_COM9 com12 /dev/commented\n"
                  "\\Device\\VQ_COM0 com12 /dev/pts/3\n"
                  "\\Device\\VQ_COM1 COM12 /dev/pts/4\n");
  bool opened = false;
  EXPECT_EQ(readDeviceMap(&opened).size(), 3u);
  EXPECT_TRUE(opened);

  std::vector<std::string> ports;
  SerialDevice device;
  for (size_t i = 0; enumerateSerialDevice(i, device); ++i) ports.push_back(device.devicePath);
  EXPECT_EQ(ports, (std::vector<std::string>{"/dev/ttyS0", "/dev/pts/3", "/dev/pts/4"}));

  EXPECT_EQ(lookupPort("COM12"), "/dev/pts/3");
  EXPECT_EQ(lookupPort("Com1"), "/dev/ttyS0");
  EXPECT_FALSE(lookupPort("COM2").has_value());
  EXPECT_FALSE(lookupPort("COM").has_value());
}

TEST(DeviceMap, WritersKeepOtherLinesAndReplaceByDeviceName) {
  test::TempDeviceMap map;
  test::writeFile(map.path(), "# written by the station\nA COM1 /dev/ttyS0\n");

  ASSERT_EQ(addDevice({"\\Device\\VQ_COM3", "COM12", "/dev/pts/7"}), 0);
  ASSERT_EQ(addDevice({"B", "COM2", "/dev/ttyS1"}), 0);
  // The same device plugged again keeps its place with its new node.
  ASSERT_EQ(addDevice({"\\device\\vq_com3", "COM12", "/dev/pts/9"}), 0);
  EXPECT_EQ(test::readFile(map.path()),
            "# written by the station\nA COM1 /dev/ttyS0\n"
            "\\device\\vq_com3 COM12 /dev/pts/9\nB COM2 /dev/ttyS1\n");

  ASSERT_EQ(removeDevice("com12"), 0);  // by port name
  ASSERT_EQ(removeDevice("b"), 0);      // by device name
  ASSERT_EQ(removeDevice("COM99"), 0);  // not there: nothing to do
  EXPECT_EQ(test::readFile(map.path()), "# written by the station\nA COM1 /dev/ttyS0\n");

  // Other users (the tool) must be able to read what the simulator wrote.
  struct stat st {};
  ASSERT_EQ(::stat(map.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(DeviceMap, WritersRefuseFieldsThatWouldBreakTheLineFormat) {
  test::TempDeviceMap map;
  const SerialDevice bad[] = {
      {"", "COM1", "/dev/a"},
      {"A", "", "/dev/a"},
      {"A", "COM1", ""},
      {"A B", "COM1", "/dev/a"},
      {"A", "COM1", "/dev/a\nX Y Z"},
      {"A", "COM\t1", "/dev/a"},
      {"#A", "COM1", "/dev/a"},
  };
  for (const auto& device : bad) EXPECT_EQ(addDevice(device), EINVAL) << device.portName;
  EXPECT_EQ(removeDevice(""), EINVAL);
  EXPECT_FALSE(std::filesystem::exists(map.path()));
}

TEST(DeviceMap, ReplacingTheWholeMapWritesHeaderAndDescriptions) {
  test::TempDeviceMap map;
  test::writeFile(map.path(), "old COM1 /dev/old\n");
  const std::vector<SerialDevice> devices{
      {"\\Device\\VQ_COM5", "COM5", "/dev/ttyACM0", "pci-0:1.2:1.0", "1234:5678:00"},
      {"\\Device\\Serial3", "COM3", "/dev/ttyS0"}};
  ASSERT_EQ(replaceDeviceMap(devices, "written by zor-devmap\ndo not edit"), 0);
  EXPECT_EQ(test::readFile(map.path()),
            "# written by zor-devmap\n# do not edit\n"
            "\\Device\\VQ_COM5 COM5 /dev/ttyACM0 path=pci-0:1.2:1.0 usb=1234:5678:00\n"
            "\\Device\\Serial3 COM3 /dev/ttyS0\n");
  EXPECT_EQ(readDeviceMap(), devices);

  // One bad device and the old map stays whole.
  EXPECT_EQ(replaceDeviceMap({devices[0], {"A", "COM1", "/dev/a", "two words"}}), EINVAL);
  EXPECT_EQ(readDeviceMap(), devices);
}

TEST(DeviceMap, AWriterKilledAtAnyMomentLeavesTheOldMapOrTheNew) {
  test::TempDeviceMap map;
  const std::vector<SerialDevice> first{{"A", "COM1", "/dev/a"}, {"B", "COM2", "/dev/b"}};
  const std::vector<SerialDevice> second{{"C", "COM3", "/dev/c", "pci-0:1.4:1.0", "1234:5678:00"}};
  ASSERT_EQ(replaceDeviceMap(first), 0);
  pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    for (int i = 0;; ++i) replaceDeviceMap(i % 2 == 0 ? second : first);
  }
  // Readers in the meantime, and after the kill, see one map or the other.
  for (int i = 0; i < 2000; ++i) {
    auto seen = readDeviceMap();
    ASSERT_TRUE(seen == first || seen == second) << "read " << i;
  }
  ::kill(writer, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  auto seen = readDeviceMap();
  EXPECT_TRUE(seen == first || seen == second);
  // The next writer is not locked out by the killed one.
  EXPECT_EQ(replaceDeviceMap(first), 0);
}

TEST(DeviceMap, CreatesTheMapsFolderOnFirstWrite) {
  test::TempDir dir;
  test::ScopedEnv env("ZOR_SERIALCOMM", dir.file("run/zor/serialcomm"));
  ASSERT_EQ(addDevice({"A", "COM1", "/dev/a"}), 0);
  EXPECT_EQ(lookupPort("COM1"), "/dev/a");
}

std::set<std::string> portNames() {
  std::set<std::string> names;
  for (const auto& device : readDeviceMap()) names.insert(device.portName);
  return names;
}

TEST(DeviceMap, ConcurrentWritersNeverLoseALine) {
  test::TempDeviceMap map;
  constexpr int kWriters = 4;
  constexpr int kLinesEach = 25;
  auto addLines = [](const std::string& prefix) {
    for (int i = 0; i < kLinesEach; ++i) {
      std::string port = prefix + std::to_string(i);
      if (addDevice({"\\Device\\" + port, port, "/dev/" + port}) != 0) return false;
    }
    return true;
  };

  // Other processes first (no threads of ours running while we fork).
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(addLines("P" + std::to_string(w) + "_") ? 0 : 1);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::vector<std::thread> threads;
  std::vector<char> ok(kWriters, 0);
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] { ok[w] = addLines("T" + std::to_string(w) + "_"); });
  }
  for (auto& t : threads) t.join();
  for (char good : ok) EXPECT_TRUE(good);

  EXPECT_EQ(portNames().size(), static_cast<size_t>(2 * kWriters * kLinesEach));

  // Removals race too, and leave no temporary files behind.
  threads.clear();
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([w] {
      for (int i = 0; i < kLinesEach; ++i)
        removeDevice("T" + std::to_string(w) + "_" + std::to_string(i));
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(portNames().size(), static_cast<size_t>(kWriters * kLinesEach));
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(map.dir().path())) {
    files.insert(entry.path().filename().string());
  }
  EXPECT_EQ(files, (std::set<std::string>{"serialcomm", "serialcomm.lock"}));
}

}  // namespace
}  // namespace zor::platform
