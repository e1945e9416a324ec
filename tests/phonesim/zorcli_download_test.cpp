// zorcli download against the phonesim program: both run as programs with
// their own program directory and serial device map, as a station's scripts
// would run them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "temp_dir.h"
#include "zor/platform/serial_port.h"

namespace zor {
namespace {

// An exit code of -1 means it was never read.
struct ProgramRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class ZorcliDownload : public ::testing::Test {
 protected:
  // Stops phonesim even when a test failed before reaching its own stopPhones.
  void TearDown() override { stopPhones(); }

  // The trailing space lets the prefix be placed straight in front of the program in a shell
  // command.
  std::string env() const {
    return "ZOR_HOME='" + home_.path().string() + "' ZOR_SERIALCOMM='" + home_.file("serialcomm") +
           "' ";
  }

  // Runs the program from the home directory with its output in out.txt and err.txt. The exit code
  // is written to code.txt, so std::system sees the status of the echo, and a nonzero value there
  // means the shell itself failed. Each run overwrites the three files.
  ProgramRun run(const std::string& program, const std::string& arguments) {
    const std::string command = "cd '" + home_.path().string() + "' && " + env() + "'" + program +
                                "' " + arguments + " >out.txt 2>err.txt; echo $? >code.txt";
    EXPECT_EQ(std::system(command.c_str()), 0);
    ProgramRun result;
    result.exitCode = std::atoi(test::readFile(home_.file("code.txt")).c_str());
    result.out = test::readFile(home_.file("out.txt"));
    result.err = test::readFile(home_.file("err.txt"));
    return result;
  }

  // The child shell execs phonesim, so the forked pid becomes phonesim itself and stopPhones'
  // SIGINT reaches it directly. If execl fails, the child exits with 127.
  void startPhones(const std::string& arguments) {
    const std::string command = "cd '" + home_.path().string() + "' && " + env() +
                                "exec '" PHONESIM_PATH "' " + arguments + " >'" +
                                home_.file("phonesim.out") + "' 2>&1";
    phones_ = ::fork();
    if (phones_ == 0) {
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Waits up to 100 × 50 ms, five seconds, for "ready" in phonesim's output. If it never
    // appears, FAIL ends the test.
    for (int i = 0; i < 100; ++i) {
      if (test::readFile(home_.file("phonesim.out")).find("ready") != std::string::npos) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    FAIL() << "phonesim did not get ready";
  }

  // Sends SIGINT and reaps the process. Setting phones_ to -1 makes a second call, such as the one
  // in TearDown, do nothing.
  void stopPhones() {
    if (phones_ <= 0) return;
    ::kill(phones_, SIGINT);
    int status = 0;
    ::waitpid(phones_, &status, 0);
    phones_ = -1;
  }

  test::TempDir home_;
  pid_t phones_ = -1;
};

TEST_F(ZorcliDownload, EventsInOrderAndTheFinalRows) {
  ASSERT_EQ(run(PHONESIM_PATH, "--make-image image.bin --mode com+usb --image-kib 64").exitCode, 0);
  startPhones("--phones 2 --mode com+usb --record received");
  auto result = run(ZORCLI_PATH,
                    "download --image image.bin --mode com+usb --rows 2 --ports COM3,COM4 "
                    "--once --timeout 60 --events");
  stopPhones();
  EXPECT_EQ(result.exitCode, 0) << result.err;

  // Each row: started, answered, RAM init and USB loader with progress,
  // boot done, the hand-over, the modem side, done.
  std::istringstream lines(result.out);
  std::vector<int> row1;
  std::string line;
  std::vector<std::string> finals;
  while (std::getline(lines, line)) {
    int row = 0, code = 0, value = 0;
    // Lines of the form "event row code value" are events; every other line belongs to the final
    // rows and totals. Code 8 is left out, so the fixed positions checked below do not depend on
    // how often it appears.
    if (std::sscanf(line.c_str(), "event %d %d %d", &row, &code, &value) == 3) {
      if (row == 1 && code != 8) row1.push_back(code);
    } else {
      finals.push_back(line);
    }
  }
  // Row 1's events must begin 2, 3, 12, end with 10 and contain a 4 somewhere.
  ASSERT_GE(row1.size(), 6u);
  EXPECT_EQ(row1[0], 2);
  EXPECT_EQ(row1[1], 3);
  EXPECT_EQ(row1[2], 12);
  EXPECT_EQ(row1.back(), 10);
  EXPECT_NE(std::find(row1.begin(), row1.end(), 4), row1.end());
  // Each final row is tab-separated: row, port pair, message, result. The totals come after the
  // rows.
  EXPECT_EQ(finals, (std::vector<std::string>{"1\tCOM3-(V)COM40\tDownloaded the image.\tSUCCESS",
                                              "2\tCOM4-(V)COM41\tDownloaded the image.\tSUCCESS",
                                              "Total: 2", "Error: 0"}));
  // What the phones received equals what went out.
  EXPECT_NE(test::readFile(home_.file("received/phone2/summary.txt")).find("end of image yes"),
            std::string::npos);
}

// Eight phones in "USB+USB" come back with their loaders in the same scans,
// in whatever order: every one of them must get its job in its own row.
TEST_F(ZorcliDownload, UsbUsbEightPhonesAllFinish) {
  // Eight phones get a 240-second timeout; every row must succeed and every phone's summary must
  // show a complete image.
  ASSERT_EQ(run(PHONESIM_PATH, "--make-image image.bin --mode usb+usb --image-kib 64").exitCode, 0);
  startPhones("--phones 8 --mode usb+usb --record received");
  auto result = run(ZORCLI_PATH,
                    "download --image image.bin --mode usb+usb --rows 8 --once --timeout 240 "
                    "--json");
  stopPhones();
  EXPECT_EQ(result.exitCode, 0) << result.err;
  auto doc = nlohmann::json::parse(result.out);
  ASSERT_EQ(doc["rows"].size(), 8u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(doc["rows"][i]["result"], "SUCCESS") << doc["rows"][i].dump();
    const std::string summary =
        test::readFile(home_.file("received/phone" + std::to_string(i + 1) + "/summary.txt"));
    EXPECT_NE(summary.find("end of image yes"), std::string::npos) << i;
    EXPECT_EQ(summary.find("incomplete"), std::string::npos) << i;
  }
}

// A port another program holds open: zorcli ports names the program, and
// the download says why the port cannot be opened after the box's text.
TEST_F(ZorcliDownload, APortHeldByAnotherProgramIsNamedAndSaysWhy) {
  ASSERT_EQ(run(PHONESIM_PATH, "--make-image image.bin --mode com+usb --image-kib 64").exitCode, 0);
  startPhones("--phones 1 --mode com+usb");
  // The test process uses the same device map as the programs, so its SerialPort opens the same
  // COM3 device that they would.
  test::ScopedEnv map("ZOR_SERIALCOMM", home_.file("serialcomm"));
  platform::SerialPort holder;
  ASSERT_EQ(holder.open("COM3", 115200, 8192, 8192), 0);

  auto ports = run(ZORCLI_PATH, "ports");
  EXPECT_EQ(ports.exitCode, 0);
  // The report names this test process by its name and its pid, since it is the holder of COM3.
  EXPECT_NE(ports.err.find("zorcli ports: COM3 (" + holder.devicePath() +
                           "): in use by phonesim_tests (pid " + std::to_string(::getpid()) + ")"),
            std::string::npos)
      << ports.err;

  auto busy = run(ZORCLI_PATH,
                  "download --image image.bin --mode com+usb --rows 1 --ports COM3 --once "
                  "--timeout 60");
  // COM3 stays held until the download has tried and failed to open it.
  holder.close();
  stopPhones();
  EXPECT_EQ(busy.exitCode, 1) << busy.out;
  EXPECT_NE(busy.err.find("message: Can't open COM3! (Device or resource busy)\n"),
            std::string::npos)
      << busy.err;
}

TEST_F(ZorcliDownload, FailuresTimeoutsAndRefusalsGiveTheirExitCodes) {
  ASSERT_EQ(run(PHONESIM_PATH, "--make-image image.bin --mode usb --image-kib 64").exitCode, 0);
  // Phone 2 is told to fail its modem transfer, so row 1 succeeds, row 2 fails with that status
  // text, and the exit code is 1.
  startPhones("--phones 2 --mode usb --modem-failure 2");
  auto failed = run(ZORCLI_PATH,
                    "download --image image.bin --mode usb --rows 2 --once "
                    "--timeout 60 --json");
  stopPhones();
  EXPECT_EQ(failed.exitCode, 1) << failed.err;
  auto doc = nlohmann::json::parse(failed.out);
  EXPECT_EQ(doc["rows"][0]["result"], "SUCCESS");
  EXPECT_EQ(doc["rows"][1]["result"], "FAIL");
  EXPECT_EQ(doc["rows"][1]["status"],
            "In CP downloading, Medom data transfer failed!Please look over log!");
  EXPECT_EQ(doc["total"], 2);
  EXPECT_EQ(doc["error"], 1);

  // Nobody there: the rows wait until the time-out stops them.
  auto timedOut = run(ZORCLI_PATH,
                      "download --image image.bin --mode usb --rows 1 --once "
                      "--timeout 1");
  EXPECT_EQ(timedOut.exitCode, 3);

  // A row that cannot open its port downloaded nothing: not a success.
  ASSERT_EQ(run(PHONESIM_PATH, "--make-image boot.bin --mode com+usb --image-kib 64").exitCode, 0);
  // No phone is running, so COM77 cannot be opened: the row's result field is empty and the exit
  // code is 1.
  auto disabled = run(ZORCLI_PATH,
                      "download --image boot.bin --mode com+usb --rows 1 --ports COM77 --once "
                      "--timeout 60");
  EXPECT_EQ(disabled.exitCode, 1) << disabled.out << disabled.err;
  EXPECT_NE(disabled.out.find("1\tCOM77\tThe COM is disabled.\t\n"), std::string::npos)
      << disabled.out;

  // An image with no boot part refused for "COM+USB".
  auto refused = run(ZORCLI_PATH, "download --image image.bin --mode com+usb --once");
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("refused: The image file is not matching of the download mode!"),
            std::string::npos);
}

}  // namespace
}  // namespace zor
