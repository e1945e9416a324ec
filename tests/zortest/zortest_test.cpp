// zortest against phonesim --test-process, each a program of its own: every
// command, its output and its exit code. A simulated phone serves one
// opening of its port, so each run gets a phone of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "temp_dir.h"

namespace zor::test {
namespace {

namespace fs = std::filesystem;

// One finished zortest run: the exit code read back from code.txt (-1 until it is read) and the
// captured stdout and stderr.
struct ProgramRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Each test gets its own TempDir as the working folder for zortest and phonesim, and TearDown
// stops any phone still running so no process outlives the test.
class Zortest : public ::testing::Test {
 protected:
  void TearDown() override { stopPhone(); }

  // Prefix for every shell command: it points ZOR_SERIALCOMM at a file in the test folder, so
  // zortest and phonesim started with it share that path; `extra` is appended as is and must end
  // with a space.
  std::string env(const std::string& extra = "") const {
    return "ZOR_SERIALCOMM='" + dir_.file("serialcomm") + "' " + extra;
  }

  // zortest with `arguments`; the program is stopped after 60 s whatever it does.
  ProgramRun zortest(const std::string& arguments, const std::string& extraEnv = "") {
    // The shell sends output to files and writes $? to code.txt, so std::system returns 0 even
    // when zortest fails; the real exit code is read back below, and timeout makes it 124 when it
    // stops the program.
    const std::string command = "cd '" + dir_.path().string() + "' && " + env(extraEnv) +
                                "timeout 60 '" ZORTEST_PATH "' " + arguments +
                                " >out.txt 2>err.txt; echo $? >code.txt";
    EXPECT_EQ(std::system(command.c_str()), 0);
    ProgramRun result;
    // atoi stops at the newline that echo writes after the number.
    result.exitCode = std::atoi(readFile(dir_.file("code.txt")).c_str());
    result.out = readFile(dir_.file("out.txt"));
    result.err = readFile(dir_.file("err.txt"));
    return result;
  }

  // A fresh phone on COM50 (the one before is stopped).
  void startPhone(const std::string& knobs = "") {
    // A phone serves one opening of its port, so the earlier phone is stopped first; removing its
    // old output keeps a stale "ready" from ending the wait below at once.
    stopPhone();
    std::filesystem::remove(dir_.file("phonesim.out"));
    const std::string command = "cd '" + dir_.path().string() + "' && " + env() + "exec '" +
                                PHONESIM_PATH + "' --test-process " + knobs + " >'" +
                                dir_.file("phonesim.out") + "' 2>&1";
    // The child runs the command through sh, whose exec replaces the shell with phonesim, so
    // phone_ is phonesim's own pid and stopPhone's SIGINT reaches it directly; _exit(127) runs
    // only if execl fails.
    phone_ = ::fork();
    if (phone_ == 0) {
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Polls phonesim.out for "ready" up to 200 times at 25 ms, about 5 s in all; on timeout FAIL
    // records the failure and returns, leaving phone_ set so TearDown still stops it.
    for (int i = 0; i < 200; ++i) {
      if (readFile(dir_.file("phonesim.out")).find("ready") != std::string::npos) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    FAIL() << "phonesim did not get ready";
  }

  void stopPhone() {
    // -1 means no phone, whether none was started or fork failed.
    if (phone_ <= 0) return;
    ::kill(phone_, SIGINT);
    // waitpid blocks until the phone has ended and reaps it, so the next phone does not start
    // while this one still runs.
    int status = 0;
    ::waitpid(phone_, &status, 0);
    phone_ = -1;
  }

  // Every call starts a fresh phone with `knobs` passed to phonesim, then puts the COM50 port and
  // a 2000 ms timeout ahead of `arguments`.
  ProgramRun onPhone(const std::string& arguments, const std::string& knobs = "") {
    startPhone(knobs);
    return zortest("--port COM50 --timeout 2000 " + arguments);
  }

  TempDir dir_;
  pid_t phone_ = -1;
};

// zortest prints each call with its result code; with --wrong-echo the ping returns 0x0B0C0100 and
// zortest exits 1.
TEST_F(Zortest, PingAndItsMismatch) {
  ProgramRun run = onPhone("ping");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("dv11_12TransmissionPing 0x00000000"), std::string::npos) << run.out;

  run = onPhone("ping 77", "--wrong-echo");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("dv11_12TransmissionPing 0x0B0C0100"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("another value"), std::string::npos) << run.err;
}

TEST_F(Zortest, IdentityInBothFormats) {
  ProgramRun run = onPhone("identity");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("format: new"), std::string::npos) << run.out;
  run = onPhone("identity", "--old-background-loop");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("format: older"), std::string::npos) << run.out;
}

// The write at 0x20000040 and the read of 10 bytes from 0x20000000 (up to 0x20000009) do not
// overlap, so the bytes read back are all zeros.
TEST_F(Zortest, MemoryReadAndWriteInChunks) {
  writeFile(dir_.file("data.bin"), "0123456789");
  ProgramRun run = onPhone("mem write 0x20000040 data.bin --chunk 4");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  run = onPhone("mem read 0x20000000 10 --chunk 4 --out back.bin");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(readFile(dir_.file("back.bin")), std::string(10, '\0'));
  run = onPhone("mem read 0x20000000 4");
  EXPECT_NE(run.out.find("20000000: 00 00 00 00"), std::string::npos) << run.out;
  // 0x7FFFFFF0 plus 16 reaches 0x80000000, past the simulated memory, and the call reports
  // 0x0B170100.
  run = onPhone("mem read 0x7FFFFFF0 16");
  EXPECT_EQ(run.exitCode, 1) << "outside the phone's memory";
  EXPECT_NE(run.out.find("dv11_24RWMemory 0x0B170100"), std::string::npos) << run.out;
}

TEST_F(Zortest, SectionReadAndWrite) {
  ProgramRun run = onPhone("section read 18 --out s18.bin");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Section 18 reads back as 24 bytes; writing those 24 bytes back succeeds, while a 16-byte file
  // is refused with code 0x640C0700.
  ASSERT_EQ(fs::file_size(dir_.file("s18.bin")), 24u);
  run = onPhone("section write 18 s18.bin");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  writeFile(dir_.file("empty.bin"), std::string(16, '\0'));
  run = onPhone("section write 18 empty.bin");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("0x640C0700"), std::string::npos) << run.out;
}

TEST_F(Zortest, NvBackupAndRestore) {
  ProgramRun run = onPhone("nv backup --dir backup");
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  std::vector<std::string> extensions;
  for (const auto& entry : fs::directory_iterator(dir_.file("backup"))) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.rfind("c050", 0), 0u) << "named after the port number: " << name;
    extensions.push_back(entry.path().extension().string());
  }
  std::sort(extensions.begin(), extensions.end());
  EXPECT_EQ(extensions, (std::vector<std::string>{".ime", ".pat", ".rad"}));
  run = onPhone("nv restore --dir backup");
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
}

// With --json the whole stdout must be one JSON document, since parse throws on anything else; the
// last entry of "calls" is the ping.
TEST_F(Zortest, JsonDocument) {
  const ProgramRun run = onPhone("--json ping 5");
  EXPECT_EQ(run.exitCode, 0);
  const auto document = nlohmann::json::parse(run.out);
  EXPECT_EQ(document["exit"], 0);
  EXPECT_EQ(document["calls"].back()["call"], "dv11_12TransmissionPing");
  EXPECT_EQ(document["calls"].back()["result"], "0x00000000");
}

// Going by the cases below, exit code 1 marks a link or phone failure and 2 a setup or usage
// error.
TEST_F(Zortest, ErrorsSayWhatToDo) {
  // No phone has been started, so nothing serves COM99.
  ProgramRun run = zortest("--port COM99 --timeout 500 ping");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("no link on COM99"), std::string::npos) << run.err;

  run = onPhone("ping", "--silent");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("is a phone with its test process on COM50"), std::string::npos);

  fs::create_directories(dir_.file("empty-station"));
  // ZOR_PROGRAMS points at an empty folder, which lacks the framework files.
  run = zortest("ping", "ZOR_PROGRAMS='" + dir_.file("empty-station") + "' ");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("framework files missing"), std::string::npos) << run.err;

  // No phone shows its USB test port in the (empty) device map.
  run = zortest("--link usb --timeout 500 ping");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("the USB test port"), std::string::npos) << run.err;

  EXPECT_EQ(zortest("frobnicate").exitCode, 2);
  EXPECT_EQ(zortest("mem read nowhere 4").exitCode, 2);
  EXPECT_EQ(zortest("section read 40").exitCode, 2);
  // onPhone is used here so that a phone exists and the exit code 2 comes from the missing ADC
  // exports rather than from the link.
  EXPECT_EQ(onPhone("adc").exitCode, 2) << "no ADC test exports on this station yet";
}

TEST_F(Zortest, ADefinitionFileErrorNamesItsLine) {
  // A station of its own: the build's framework with a broken symbol.top.
  const fs::path bin = fs::path(ZORTEST_PATH).parent_path();
  // The station gets copies of the build's .so and .mod files and both definition files, and then
  // symbol.top is rewritten with a struct whose field lacks its semicolon.
  const fs::path station = dir_.path() / "station";
  fs::create_directories(station / "config/interdep");
  for (const auto& entry : fs::directory_iterator(bin)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".so" || extension == ".mod")
      fs::copy_file(entry.path(), station / entry.path().filename());
  }
  for (const char* file : {"symbol.def", "symbol.top"})
    fs::copy_file(bin / "config/interdep" / file, station / "config/interdep" / file);
  writeFile((station / "config/interdep/symbol.top").string(),
            readFile((bin / "config/interdep/symbol.top").string()) +
                "struct t_Broken {\n  u16 v_A\n};\n");
  // The error must name symbol.top followed by a colon, where the line is given.
  const ProgramRun run = zortest("ping", "ZOR_PROGRAMS='" + station.string() + "' ");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("symbol.top:"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("correct the file"), std::string::npos) << run.err;
}

TEST_F(Zortest, ExportsOfTheStation) {
  // Runs without a phone; the listing must show dv11_13InitVyrVar indented by two spaces, and an
  // unknown module gives exit code 1.
  ProgramRun run = zortest("exports testmain");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("  dv11_13InitVyrVar"), std::string::npos) << run.out;
  EXPECT_EQ(zortest("exports nosuchmodule").exitCode, 1);
}

}  // namespace
}  // namespace zor::test
