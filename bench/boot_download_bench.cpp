// Boot download throughput against the simulated boot ROM on a pty, next to
// the raw stop-and-wait limit of the same kind of pty: one 1029-byte frame
// written, one answer byte read, nothing else.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "boot_rom_phone.h"
#include "comm/Comm.h"
#include "comm/boot_frames.h"
#include "comm/boot_job.h"
#include "zor/platform/serial_port.h"

namespace {

using zor::platform::VirtualSerialPort;

// 8 MiB of boot data. Both benchmarks report this many bytes per iteration, so their throughput
// figures can be compared directly.
constexpr uint32_t kBootBytes = 8 * 1024 * 1024;

// Gives each process its own scratch folder, named after its pid, and points ZOR_SERIALCOMM at a
// file inside it. The setenv call overwrites any value already set. The destructor deletes the
// folder and everything in it.
struct TempMap {
  TempMap() {
    dir = std::filesystem::temp_directory_path() / ("zor-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("ZOR_SERIALCOMM", (dir / "serialcomm").c_str(), 1);
  }
  ~TempMap() { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

// Writes the zeroed header bytes followed by kBootBytes of 0x5A filler. It returns a CheckedImage
// that describes the same single entry of kBootBytes.
std::shared_ptr<zor::CheckedImage> writeImage(const std::string& path) {
  auto image = std::make_shared<zor::CheckedImage>();
  image->header.entries = {{1, kBootBytes, 0, 236}};
  image->header.bytes.assign(236, 0);
  image->tableOffset = 220;
  image->bootBytes = kBootBytes;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(image->header.bytes.data()), 236);
  std::vector<char> data(kBootBytes, 0x5A);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return image;
}

// A job that always runs and reports nowhere.
struct Unstopped : zor::JobSignals {
  bool running() const override { return true; }
  void emit(uint16_t, uint16_t) override {}
  void addBytesSent(uint64_t) override {}
};

void BM_DoDownload(benchmark::State& state) {
  // The map and the image are built once, outside the timed loop, so every iteration downloads the
  // same file from the same folder.
  TempMap map;
  const std::string imagePath = (map.dir / "image.bin").string();
  auto image = writeImage(imagePath);
  // Each iteration builds a fresh pty, simulated phone, channel and session, so their set-up and
  // teardown are timed along with the download.
  for (auto _ : state) {
    VirtualSerialPort port;
    if (port.plug("\\Device\\Serial0", "COM9") != 0) state.SkipWithError("no pty");
    // The port is moved into the phone. From start() until stop(), the phone answers on the pty's
    // other end as the boot ROM.
    zor::sim::BootRomPhone phone(std::move(port));
    phone.start();
    zor::CComm channel;
    // Opens the COM9 name that plug registered for the pty.
    channel.Open("COM9", 115200, 8192, 8192);
    zor::JobFile file;
    file.open(imagePath);
    Unstopped signals;
    zor::BootSession session(channel, [] { return true; });
    if (!zor::BootJob(session, signals, file).run(*image, 0xD9)) {
      state.SkipWithError("download failed");
    }
    // The channel is closed before the phone stops, the reverse of the order in which they were
    // set up.
    channel.Close();
    phone.stop();
  }
  // For example, 3 iterations report 3 × 8 MiB = 24 MiB.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBootBytes);
}
// Wall-clock time is used because most of each iteration is spent waiting on the pty, not on this
// thread's CPU.
BENCHMARK(BM_DoDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same number of 1029-byte frames, each answered by one byte.
void BM_RawStopAndWait(benchmark::State& state) {
  TempMap map;
  const size_t frames = kBootBytes / zor::boot::kMaxPayload;
  for (auto _ : state) {
    VirtualSerialPort phone;
    phone.plug("\\Device\\Serial0", "COM9");
    zor::platform::SerialPort pc;
    pc.open("COM9", 115200, 8192, 8192);
    // The responder takes the phone's side. For each frame it gathers 1029 bytes, possibly over
    // several reads, then writes one kAck byte. A read that returns zero or less within 2000 ends
    // the thread early.
    std::thread responder([&] {
      std::vector<uint8_t> buf(2048);
      for (size_t f = 0; f < frames; ++f) {
        size_t got = 0;
        while (got < 1029) {
          int64_t n = phone.readWithin(buf.data(), 1029 - got, 2000);
          if (n <= 0) return;
          got += static_cast<size_t>(n);
        }
        uint8_t ack = zor::boot::kAck;
        phone.writeAll(&ack, 1);
      }
    });
    std::vector<uint8_t> frame(1029, 0x5A);
    uint8_t answer = 0;
    // Stop-and-wait: each write is followed by a blocking one-byte read, so every frame costs a
    // full round trip before the next is sent.
    for (size_t f = 0; f < frames; ++f) {
      pc.write(frame.data(), frame.size());
      pc.read(&answer, 1);
    }
    // The responder captures phone by reference, so it must be joined before phone and pc leave
    // scope.
    responder.join();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBootBytes);
}
BENCHMARK(BM_RawStopAndWait)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
