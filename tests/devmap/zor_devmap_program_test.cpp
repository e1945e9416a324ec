// zor-devmap run as a program on recorded devices, as a station runs it on
// udev's: the map it writes, its one-shot modes and its refusals.
#include <gtest/gtest.h>

#include "program_run.h"
#include "recorded_source.h"
#include "temp_dir.h"
#include "zor/platform/device_map.h"

namespace zor::devmap {
namespace {

// Base 40 makes unconfigured sockets start at COM41. One modem rule covers interface 00 of
// 1a2b:00cd, and socket 1.2 is fixed at COM5.
constexpr const char* kConfig =
    "base 40\n"
    "phone 1a2b:00cd 00 modem\n"
    "port pci-0000:00:14.0-usb-0:1.2:1.0 COM5\n";

// The properties of one recorded device. ID_PATH follows the socket, so only socket 1.2 matches
// the port line in kConfig.
DeviceProperties phoneAt(const std::string& node, const std::string& socket) {
  return {{"DEVNAME", "/dev/" + node},
          {"DEVPATH", "/devices/usb1/" + socket + "/tty/" + node},
          {"ID_PATH", "pci-0000:00:14.0-usb-0:" + socket + ":1.0"},
          {"ID_VENDOR_ID", "1a2b"},
          {"ID_MODEL_ID", "00cd"},
          {"ID_USB_INTERFACE_NUM", "00"}};
}

// Each test gets its own temporary home holding a devices folder and devmap.conf. environment()
// points ZOR_SERIALCOMM at run/serialcomm inside that home, so the map is written there.
class ZorDevmap : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(devices());
    test::writeFile(home_.file("devmap.conf"), kConfig);
  }

  std::filesystem::path devices() const { return home_.path() / "devices"; }
  std::string map() const { return home_.file("run/serialcomm"); }
  std::string environment() const { return "ZOR_SERIALCOMM='" + map() + "'"; }

  // The program runs in the home folder, so "devices" and the config names given in arguments are
  // resolved against the home folder.
  test::ProgramRun devmap(const std::string& arguments) {
    return test::runProgram(home_.path().string(), environment(), ZOR_DEVMAP_PATH,
                            "--devices devices " + arguments);
  }

  std::vector<platform::SerialDevice> mapLines() const {
    return platform::parseDeviceMap(test::readFile(map()));
  }

  test::TempDir home_;
};

TEST_F(ZorDevmap, OnceWritesTheMapPrintShowsItLearnSuggestsRules) {
  ASSERT_EQ(writeRecordedDevice(devices(), "ttyACM0", phoneAt("ttyACM0", "1.2")), 0);
  ASSERT_EQ(writeRecordedDevice(devices(), "ttyACM1", phoneAt("ttyACM1", "1.3")), 0);

  // --print sends the map to standard output and leaves the map file unwritten, which the exists
  // check below confirms.
  auto printed = devmap("--config devmap.conf --print");
  EXPECT_EQ(printed.exitCode, 0) << printed.err;
  EXPECT_FALSE(std::filesystem::exists(map()));
  const auto lines = platform::parseDeviceMap(printed.out);
  const std::vector<platform::SerialDevice> expected{
      {"\\Device\\VQ_COM5", "COM5", "/dev/ttyACM0", "pci-0000:00:14.0-usb-0:1.2:1.0",
       "1a2b:00cd:00"},
      {"\\Device\\VQ_COM41", "COM41", "/dev/ttyACM1", "pci-0000:00:14.0-usb-0:1.3:1.0",
       "1a2b:00cd:00"}};
  EXPECT_EQ(lines, expected);
  // The unconfigured socket is named, with the line that would fix it.
  EXPECT_NE(printed.err.find("put in the config: port pci-0000:00:14.0-usb-0:1.3:1.0 COM41"),
            std::string::npos);

  auto once = devmap("--config devmap.conf --once");
  EXPECT_EQ(once.exitCode, 0) << once.err;
  EXPECT_EQ(mapLines(), expected);
  // rfind with start position 0 succeeds only when the header is at the very beginning of the
  // file.
  EXPECT_EQ(test::readFile(map()).rfind("# Serial device map written by zor-devmap", 0), 0u);

  auto learnt = devmap("--config devmap.conf --learn");
  EXPECT_EQ(learnt.exitCode, 0) << learnt.err;
  EXPECT_NE(learnt.out.find("port pci-0000:00:14.0-usb-0:1.3:1.0 COM41\n"), std::string::npos);
}

TEST_F(ZorDevmap, ARefusedConfigWritesNothing) {
  ASSERT_EQ(writeRecordedDevice(devices(), "ttyACM0", phoneAt("ttyACM0", "1.2")), 0);
  std::filesystem::create_directories(home_.path() / "run");
  // The map file is pre-filled so that each refused run can be seen to leave it exactly as it was.
  test::writeFile(map(), "old COM9 /dev/old\n");
  test::writeFile(home_.file("two.conf"), std::string(kConfig) + "port usb-0:1.7:1.0 COM5\n");
  test::writeFile(home_.file("bad.conf"), "base 40\nport only-a-path\n");

  for (const char* config : {"two.conf", "bad.conf", "missing.conf"}) {
    auto run = devmap("--once --config " + std::string(config));
    EXPECT_EQ(run.exitCode, 2) << config;
    EXPECT_EQ(test::readFile(map()), "old COM9 /dev/old\n") << config;
  }
  EXPECT_NE(devmap("--once --config two.conf").err.find("line 4: COM5 is already given on line 3"),
            std::string::npos);
  EXPECT_NE(devmap("--once --config bad.conf").err.find("line 2: port takes PATH COMn"),
            std::string::npos);
  EXPECT_EQ(devmap("--once --print").exitCode, 2);  // one mode at a time
}

TEST_F(ZorDevmap, FollowsPlugsAndUnplugsUntilStopped) {
  test::BackgroundProgram service(home_.path().string(), environment(), ZOR_DEVMAP_PATH,
                                  "--devices devices --config devmap.conf",
                                  home_.file("service.log"));
  // The test waits for the service to report its empty first scan before plugging a device, so the
  // write below happens while the service is already watching.
  ASSERT_TRUE(service.waitForOutput("0 serial devices")) << service.output();

  ASSERT_EQ(writeRecordedDevice(devices(), "ttyACM0", phoneAt("ttyACM0", "1.2")), 0);
  ASSERT_TRUE(test::eventually([&] { return mapLines().size() == 1; })) << service.output();
  EXPECT_EQ(mapLines()[0].portName, "COM5");

  // Replugged on another node, the socket keeps its number.
  ASSERT_EQ(removeRecordedDevice(devices(), "ttyACM0"), 0);
  ASSERT_TRUE(test::eventually([&] { return mapLines().empty(); })) << service.output();
  ASSERT_EQ(writeRecordedDevice(devices(), "ttyACM3", phoneAt("ttyACM3", "1.2")), 0);
  ASSERT_TRUE(test::eventually([&] { return mapLines().size() == 1; })) << service.output();
  EXPECT_EQ(mapLines()[0].portName, "COM5");
  EXPECT_EQ(mapLines()[0].devicePath, "/dev/ttyACM3");

  EXPECT_EQ(service.stop(), 0);
}

}  // namespace
}  // namespace zor::devmap
