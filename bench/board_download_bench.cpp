// Whole downloads into simulated phones on ptys, 1 and 10 at once, next to
// the raw stop-and-wait limit of 1 and 10 pty pairs (one 1032-byte frame
// written, one answer byte read, nothing else); and what ten idle rows
// waiting for phones cost in CPU time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "../tests/support/image_builder.h"
#include "board/download_board.h"
#include "image/entry_types.h"
#include "image/image_check.h"
#include "image/platform.h"
#include "log/run_log.h"
#include "simulated_phone.h"
#include "zor/platform/serial_port.h"
#include "zor/platform/virtual_serial.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A per-process temporary directory for the image and the ZOR_SERIALCOMM setting, removed with its
// contents when the benchmark ends; setenv overwrites any existing value.
struct Workspace {
  Workspace() {
    dir =
        std::filesystem::temp_directory_path() / ("zor-board-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("ZOR_SERIALCOMM", (dir / "serialcomm").c_str(), 1);
  }
  ~Workspace() { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

// Answers every message with Cancel and keeps the preset platform, so neither the image check nor
// the board waits on a person.
class SilentOperator : public zor::OperatorInterface {
 public:
  zor::MessageAnswer showMessage(std::string_view, zor::MessageButtons, zor::MessageIcon) override {
    return zor::MessageAnswer::kCancel;
  }
  int choosePlatform(int preset) override { return preset; }
  void focusImagePath() override {}
};

// When each row's modem side started (its first entry of types 3-12) and
// ended.
class ModemTimes : public zor::BoardObserver {
 public:
  // row indexes the arrays directly, so it must be below kSlotCount.
  void workerEventHandled(int row, uint16_t code, uint16_t value) override {
    const auto i = static_cast<size_t>(row);
    // Only the first download entry's start is stamped, so later parts do not move a row's start
    // time.
    if (code == zor::kEventPartStarts && zor::isDownloadEntry(value) &&
        started[i] == Clock::time_point{}) {
      started[i] = Clock::now();
    }
    // A failure stamps finished as well and is counted, and the benchmark then skips with an
    // error.
    if (code == zor::kEventImageComplete || code == zor::kEventFailed) {
      finished[i] = Clock::now();
      if (code == zor::kEventFailed) ++failures;
    }
  }
  std::array<Clock::time_point, zor::DownloadBoard::kSlotCount> started{};
  std::array<Clock::time_point, zor::DownloadBoard::kSlotCount> finished{};
  int failures = 0;
};

// Up to 8 rows in mode "USB"; 10 rows need mode "COM+USB" (COM1, COM2 and
// eight configured ports), so those phones boot over a serial port first.
std::shared_ptr<zor::JobContext> makeJob(const std::filesystem::path& dir, int rows) {
  // Rows beyond kCustomPortCount need COM1 and COM2, so the image gains the RAM-init and USB-load
  // entries and the mode becomes COM+USB.
  const bool boot = rows > zor::kCustomPortCount;
  zor::test::ImageBuilder builder;
  if (boot) builder.entry(zor::kEntryRamInit, 1024, 0).entry(zor::kEntryUsbLoad, 1024, 0);
  builder.entry(zor::kEntryXldr, 256 * 1024, 0)
      .entry(zor::kEntryFlash, 2 * 1024 * 1024, 0)
      .entry(zor::kEntryCpLoad, 256 * 1024, 0)
      .entry(zor::kEntryCp, 1536 * 1024, 0)
      .platform(zor::kPlatformQc6085)
      .version("1.0.0.1");
  const std::string path = (dir / "image.bin").string();
  builder.writeTo(path);
  auto job = std::make_shared<zor::JobContext>();
  job->options.image = path;
  job->options.downloadMode = boot ? zor::kModeComUsb : zor::kModeUsb;
  // With boot, e.g. 10 rows: 8 on the configured ports plus COM1 and COM2.
  job->options.comUsbNum = boot ? rows - 2 : rows;
  job->options.com1 = job->options.com2 = boot ? 1 : 0;
  for (int i = 0; i < zor::kCustomPortCount; ++i) {
    // The configured ports are COM3, COM4 and onward.
    job->options.customCom[static_cast<size_t>(i)] = "COM" + std::to_string(3 + i);
  }
  job->options.autoPolling = 0;
  job->options.verifyVer = 0;
  SilentOperator op;
  // The checked image supplies modemBytes, the payload the download benchmark divides by each
  // row's time.
  auto outcome = zor::checkImage(job->options, op);
  job->image = std::make_shared<zor::CheckedImage>(*outcome.image);
  return job;
}

void BM_BoardDownload(benchmark::State& state) {
  const int phones = static_cast<int>(state.range(0));
  Workspace ws;
  auto job = makeJob(ws.dir, phones);
  const uint64_t payload = job->image->modemBytes;
  // fastest keeps the lowest rate seen, which is reported as port_slowest_MBps.
  double slowest = 0, fastest = 1e18, sum = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<zor::sim::SimulatedPhone>> sims;
    for (int i = 0; i < phones; ++i) {
      zor::sim::SimulatedPhoneConfig config;
      config.mode = job->options.downloadMode;
      // Phone i boots on COM(1+i) and reappears at once as COM(40+i).
      config.bootPort = "COM" + std::to_string(1 + i);
      config.reappearAfter = 0ms;
      config.usbPort = "COM" + std::to_string(40 + i);
      sims.push_back(std::make_unique<zor::sim::SimulatedPhone>(config));
      sims.back()->start();
    }
    SilentOperator op;
    ModemTimes times;
    zor::DownloadBoard board(op, &times);
    board.setJob(job);
    board.buildRows();
    board.run();
    // Scanning every 20 ms instead of every second keeps the phones' wait
    // for the scan out of the figures; the rates below start at each row's
    // modem side anyway.
    board.setTickPeriod(20ms);
    board.scanPorts();
    while (!board.everyRowEndedOneJob()) board.service(zor::platform::Deadline::never());
    if (times.failures > 0) state.SkipWithError("a row failed");
    for (int i = 0; i < phones; ++i) {
      const auto row = static_cast<size_t>(i);
      const double seconds =
          std::chrono::duration<double>(times.finished[row] - times.started[row]).count();
      // The rate is bytes per second, e.g. 4,000,000 bytes in 2 s gives 2,000,000.
      const double rate = payload / seconds;
      slowest = std::max(slowest, seconds);
      fastest = std::min(fastest, rate);
      sum += rate;
    }
  }
  const double iterations = static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * phones * payload);
  // The mean rate over every row of every iteration, in millions of bytes per second.
  state.counters["port_mean_MBps"] = sum / (iterations * phones) / 1e6;
  state.counters["port_slowest_MBps"] = fastest / 1e6;
}
BENCHMARK(BM_BoardDownload)
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// The same payload as 1024-byte frames (1032 bytes on the line) on `pairs`
// pty pairs at once, each frame answered by one byte.
void BM_RawStopAndWait(benchmark::State& state) {
  const int pairs = static_cast<int>(state.range(0));
  Workspace ws;
  // 256 + 2048 + 256 + 1536 KiB is 4096 KiB, and 1024 bytes a frame gives 4096 frames: the size of
  // makeJob's four modem entries.
  const size_t frames = (256 + 2048 + 256 + 1536) * 1024 / 1024;
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int p = 0; p < pairs; ++p) {
      threads.emplace_back([p, frames] {
        zor::platform::VirtualSerialPort phone;
        const std::string name = "COM" + std::to_string(60 + p);
        // The phone end is plugged under a device name and a COM name, and the PC end opens it by
        // the COM name.
        phone.plug("\\Device\\VQ_COM" + std::to_string(60 + p), name);
        zor::platform::SerialPort pc;
        pc.open(name, 115200, 8192, 8192);
        std::thread responder([&] {
          std::vector<uint8_t> buf(2048);
          for (size_t f = 0; f < frames; ++f) {
            size_t got = 0;
            while (got < 1032) {
              // Collects the rest of a 1032-byte frame with a 2000 ms time-out; a time-out or
              // error ends the responder thread.
              int64_t n = phone.readWithin(buf.data(), 1032 - got, 2000);
              if (n <= 0) return;
              got += static_cast<size_t>(n);
            }
            uint8_t ack = 0xAA;
            phone.writeAll(&ack, 1);
          }
        });
        std::vector<uint8_t> frame(1032, 0x5A);
        uint8_t answer = 0;
        for (size_t f = 0; f < frames; ++f) {
          pc.write(frame.data(), frame.size());
          pc.read(&answer, 1);
        }
        responder.join();
      });
    }
    for (auto& t : threads) t.join();
  }
  // Counts 1024 payload bytes per frame, not the 1032 bytes on the line, so the figure compares
  // with the board's payload rate.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * pairs * frames * 1024);
}
BENCHMARK(BM_RawStopAndWait)
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// Ten rows waiting for phones for five seconds: CPU time over wall time.
void BM_IdleBoardCpu(benchmark::State& state) {
  Workspace ws;
  // No simulated phones are started, so every row stays waiting for the whole measurement.
  auto job = makeJob(ws.dir, 8);
  double percent = 0;
  for (auto _ : state) {
    SilentOperator op;
    zor::DownloadBoard board(op);
    board.setJob(job);
    board.buildRows();
    board.run();
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    const auto started = Clock::now();
    while (Clock::now() - started < 5s) board.service(zor::platform::Deadline::afterMs(100));
    ::getrusage(RUSAGE_SELF, &after);
    auto cpu = [](const rusage& r) {
      // User plus system time in seconds; 0.05 s of CPU over 5 s of wall time gives 1%.
      return r.ru_utime.tv_sec + r.ru_stime.tv_sec +
             (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    };
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    percent = 100.0 * (cpu(after) - cpu(before)) / wall;
  }
  state.counters["cpu_percent_of_one_core"] = percent;
}
BENCHMARK(BM_IdleBoardCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // Closes the run log before any benchmark runs.
  zor::RunLog::instance().close();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
