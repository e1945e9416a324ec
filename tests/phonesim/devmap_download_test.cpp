// A station whose serial device map is kept by zor-devmap: the simulated
// phones only describe their ports as USB devices at bench sockets (as udev
// would), zor-devmap names them by the station's rules, and a download
// hands every phone over to the row of the COM number its socket is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "program_run.h"
#include "temp_dir.h"
#include "zor/platform/device_map.h"

namespace zor {
namespace {

// Phone 1 boots on the serial adapter at bench socket 1.1, phone 2 on 1.2;
// their USB sockets are 2.1 and 2.2. The numbers are on purpose not in
// plug order.
constexpr const char* kStationConfig =
    "base 40\n"
    "phone 1a2b:00cd 00 modem   # the phones' USB loader\n"
    "port platform-phonesim-usb-0:1.1:1.0 COM7\n"
    "port platform-phonesim-usb-0:1.2:1.0 COM5\n"
    "port platform-phonesim-usb-0:2.1:1.0 COM21\n"
    "port platform-phonesim-usb-0:2.2:1.0 COM22\n";

class DevmapStation : public ::testing::Test {
 protected:
  std::string environment() const {
    return "ZOR_HOME='" + home_.path().string() + "' ZOR_SERIALCOMM='" + home_.file("serialcomm") +
           "'";
  }
  test::ProgramRun run(const char* program, const std::string& arguments) {
    return test::runProgram(home_.path().string(), environment(), program, arguments);
  }
  bool mapHas(const std::string& port) const {
    const auto devices = platform::parseDeviceMap(test::readFile(home_.file("serialcomm")));
    return std::any_of(devices.begin(), devices.end(),
                       [&](const auto& device) { return device.portName == port; });
  }

  test::TempDir home_;
};

TEST_F(DevmapStation, DownloadHandsPhonesOverToTheirSocketsRows) {
  ASSERT_EQ(run(PHONESIM_PATH, "--make-image image.bin --mode com+usb --image-kib 64").exitCode, 0);
  test::writeFile(home_.file("devmap.conf"), kStationConfig);
  test::BackgroundProgram devmap(home_.path().string(), environment(), ZOR_DEVMAP_PATH,
                                 "--devices devices --config devmap.conf",
                                 home_.file("devmap.log"));
  test::BackgroundProgram phones(home_.path().string(), environment(), PHONESIM_PATH,
                                 "--phones 2 --mode com+usb --devices devices --record received",
                                 home_.file("phonesim.log"));
  ASSERT_TRUE(phones.waitForOutput("ready")) << phones.output();
  ASSERT_TRUE(test::eventually([&] { return mapHas("COM7") && mapHas("COM5"); }))
      << devmap.output();

  // zorcli ports shows where each device sits and what it is.
  auto ports = run(ZORCLI_PATH, "ports");
  EXPECT_EQ(ports.exitCode, 0);
  std::istringstream lines(ports.out);
  std::string line;
  std::vector<std::string> withoutNodes;
  while (std::getline(lines, line)) {
    const size_t node = line.find("\t/dev/pts/");
    ASSERT_NE(node, std::string::npos) << line;
    withoutNodes.push_back(line.substr(0, node) + line.substr(line.find('\t', node + 1)));
  }
  EXPECT_EQ(withoutNodes,
            (std::vector<std::string>{
                "\\Device\\Serial7\tCOM7\tplatform-phonesim-usb-0:1.1:1.0\t1a2b:0001:00",
                "\\Device\\Serial5\tCOM5\tplatform-phonesim-usb-0:1.2:1.0\t1a2b:0001:00"}));

  auto download = run(ZORCLI_PATH,
                      "download --image image.bin --mode com+usb --rows 2 --ports COM7,COM5 "
                      "--once --timeout 60");
  EXPECT_EQ(phones.stop(), 0);
  EXPECT_EQ(devmap.stop(), 0);
  EXPECT_EQ(download.exitCode, 0) << download.err << devmap.output();
  EXPECT_NE(download.out.find("1\tCOM7-(V)COM21\tDownloaded the image.\tSUCCESS\n"
                              "2\tCOM5-(V)COM22\tDownloaded the image.\tSUCCESS\n"),
            std::string::npos)
      << download.out;
  // Each phone was booted with its own socket's number (0xD0 + 7, 0xD0 + 5).
  EXPECT_NE(test::readFile(home_.file("received/phone1/summary.txt")).find("port byte 215"),
            std::string::npos);
  EXPECT_NE(test::readFile(home_.file("received/phone2/summary.txt")).find("port byte 213"),
            std::string::npos);
}

}  // namespace
}  // namespace zor
