// The message link against the simulated phone's test process on a pty:
// matched request/confirm round trips per second on one handle, and the time
// from the last byte of a frame leaving the phone to the waiting reader's
// wake-up (median and p99). Beside each, the same measured on a raw pty with
// the same frame size, so the link's own cost shows as the ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "test_process_phone.h"
#include "wire_frame.h"
#include "zor/framework/modloader_api.h"
#include "zor/framework/msglink.h"
#include "zor/platform/dynlib.h"
#include "zor/platform/serial_port.h"

namespace {

using Clock = std::chrono::steady_clock;
using zor::platform::Deadline;
using zor::platform::VirtualSerialPort;

struct TempMap {
  TempMap() {
    dir = std::filesystem::temp_directory_path() /
          ("zor-msglink-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("ZOR_SERIALCOMM", (dir / "serialcomm").c_str(), 1);
    std::ofstream(dir / "link.mod") << "modloader.so\nmsglink.so\nseriallink.so\n";
  }
  ~TempMap() { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TempMap& tempMap() {
  static TempMap map;
  return map;
}

// msglink bound through the loader of the build, as a host binds it.
struct Link {
  Link() {
    if (!loader.load(ZOR_MODLOADER_PATH)) std::abort();
    auto init = loader.function<InitFromModFileFn>("InitFromModFile");
    if (init(0, (tempMap().dir / "link.mod").c_str()) != 0) std::abort();
    auto resolve = loader.function<GetModuleMethodFn>("GetModuleMethod");
    open = reinterpret_cast<HML3_6OpenComPortFn>(resolve("msglink", "HML3_6OpenComPort"));
    close = reinterpret_cast<HML3_1CloseFn>(resolve("msglink", "HML3_1Close"));
    send = reinterpret_cast<HML1_1SendFrameFn>(resolve("msglink", "HML1_1SendFrame"));
    read = reinterpret_cast<HML0_11ReadFrameFn>(resolve("msglink", "HML0_11ReadFrame"));
  }
  zor::platform::DynamicLibrary loader;
  HML3_6OpenComPortFn open;
  HML3_1CloseFn close;
  HML1_1SendFrameFn send;
  HML0_11ReadFrameFn read;
};

Link& link() {
  static Link instance;
  return instance;
}

// The ping: the phone's test process echoes it unchanged.
std::vector<uint8_t> pingMessage(const zor::sim::MessageLayouts& layouts, uint16_t value) {
  zor::sim::Message m = zor::sim::Message::make(layouts, "t_vyrtop_GenericPcSc");
  m.setHeader("PROCESS_PC", "PROCESS_PC", "VYR_MAIN_EVENT");
  m.set("v_Command", value);
  return m.bytes();
}

void reportLatencies(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// One wake-up: `wait` blocks on its own thread until the frame is there,
// `write` sends the whole frame; the time from the write to the wake-up.
template <typename Wait, typename Write>
double wakeUpMicros(Wait wait, Write write) {
  std::atomic<bool> waiting{false};
  Clock::time_point woke;
  std::thread reader([&] {
    waiting = true;
    wait();
    woke = Clock::now();
  });
  while (!waiting) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::microseconds(200));  // the reader is inside its wait
  const auto sent = Clock::now();
  write();
  reader.join();
  return std::chrono::duration<double, std::micro>(woke - sent).count();
}

void BM_MsglinkRoundTrip(benchmark::State& state) {
  tempMap();
  zor::sim::TestProcessPhoneConfig config;
  config.portName = "COM81";
  config.definitionsDir = ZOR_INTERDEP_DIR;
  zor::sim::TestProcessPhone phone(config);
  if (phone.start() != 0) return state.SkipWithError("no pty");
  Link& l = link();
  if (l.open(hmlPortName("COM81"), 0, 0) != 0) return state.SkipWithError("link did not open");
  auto layouts = zor::sim::loadDefinitionLayouts(ZOR_INTERDEP_DIR);
  const uint16_t pc = static_cast<uint16_t>(*layouts->symbol("PROCESS_PC"));
  const uint16_t event = static_cast<uint16_t>(*layouts->symbol("VYR_MAIN_EVENT"));
  uint16_t n = 0;
  std::vector<uint8_t> answer(64);
  for (auto _ : state) {
    const auto message = pingMessage(*layouts, ++n);
    const auto length = static_cast<uint16_t>(message.size());
    if (l.send(1000, message.data(), length) != 0 ||
        l.read(1000, answer.data(), length, pc, pc, event, nullptr) != 0 ||
        !std::equal(message.begin(), message.end(), answer.begin()))
      return state.SkipWithError("round trip failed");
  }
  state.SetItemsProcessed(state.iterations());
  l.close();
}
BENCHMARK(BM_MsglinkRoundTrip)->UseRealTime()->MinTime(2.0);

// A raw pty echo of the same frame: write it, the far side reads and writes
// it back, read it whole.
void BM_RawPtyEchoRoundTrip(benchmark::State& state) {
  tempMap();
  VirtualSerialPort far;
  if (far.plug("\\Device\\VQ_COM82", "COM82") != 0) return state.SkipWithError("no pty");
  zor::platform::SerialPort near;
  if (near.open("COM82", 115200, 4096, 4096) != 0) return state.SkipWithError("no port");
  std::atomic<bool> stop{false};
  std::thread echo([&] {
    uint8_t block[256];
    while (!stop) {
      const int64_t n = far.readWithin(block, sizeof block, 20);
      if (n > 0) far.writeAll(block, static_cast<size_t>(n));
    }
  });
  auto layouts = zor::sim::loadDefinitionLayouts(ZOR_INTERDEP_DIR);
  const auto frame = zor::msglink::encodeFrame(pingMessage(*layouts, 1));
  std::vector<uint8_t> back(frame.size());
  for (auto _ : state) {
    near.writeBefore(frame.data(), frame.size(), Deadline::afterMs(1000));
    size_t got = 0;
    while (got < back.size()) {
      const int64_t n =
          near.readAvailable(back.data() + got, back.size() - got, Deadline::afterMs(1000));
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (got != back.size()) return state.SkipWithError("echo lost");
  }
  state.SetItemsProcessed(state.iterations());
  stop = true;
  echo.join();
}
BENCHMARK(BM_RawPtyEchoRoundTrip)->UseRealTime()->MinTime(2.0);

// The phone writes a frame; a reader waits for it in HML0_11ReadFrame. The
// time from the phone's write of the whole frame to the reader's return.
void BM_MsglinkWakeUp(benchmark::State& state) {
  tempMap();
  VirtualSerialPort phone;
  if (phone.plug("\\Device\\VQ_COM83", "COM83") != 0) return state.SkipWithError("no pty");
  Link& l = link();
  if (l.open(hmlPortName("COM83"), 0, 0) != 0) return state.SkipWithError("link did not open");
  auto layouts = zor::sim::loadDefinitionLayouts(ZOR_INTERDEP_DIR);
  const uint16_t pc = static_cast<uint16_t>(*layouts->symbol("PROCESS_PC"));
  std::vector<double> micros;
  std::vector<uint8_t> answer(64);
  const int32_t handle =
      reinterpret_cast<HML3_8GetCurrentHMLHandleFn>(link().loader.function<GetModuleMethodFn>(
          "GetModuleMethod")("msglink", "HML3_8GetCurrentHMLHandle"))();
  auto setHandle = reinterpret_cast<HML3_9SetHMLHandleFn>(link().loader.function<GetModuleMethodFn>(
      "GetModuleMethod")("msglink", "HML3_9SetHMLHandle"));
  uint16_t n = 0;
  for (auto _ : state) {
    const auto frame = zor::msglink::encodeFrame(pingMessage(*layouts, ++n));
    uint32_t result = 1;
    micros.push_back(wakeUpMicros(
        [&] {
          setHandle(handle);
          result = l.read(2000, answer.data(), HML_ANY, pc, pc, HML_ANY, nullptr);
        },
        [&] { phone.writeAll(frame.data(), frame.size()); }));
    if (result != 0) return state.SkipWithError("frame not read");
  }
  reportLatencies(state, micros);
  l.close();
}
BENCHMARK(BM_MsglinkWakeUp)->UseRealTime()->Iterations(2000);

// The same on a raw pty: a reader blocked on the port wakes with the frame.
void BM_RawPtyWakeUp(benchmark::State& state) {
  tempMap();
  VirtualSerialPort phone;
  if (phone.plug("\\Device\\VQ_COM84", "COM84") != 0) return state.SkipWithError("no pty");
  zor::platform::SerialPort port;
  if (port.open("COM84", 115200, 4096, 4096) != 0) return state.SkipWithError("no port");
  auto layouts = zor::sim::loadDefinitionLayouts(ZOR_INTERDEP_DIR);
  const auto frame = zor::msglink::encodeFrame(pingMessage(*layouts, 1));
  std::vector<double> micros;
  for (auto _ : state) {
    micros.push_back(wakeUpMicros(
        [&] {
          std::vector<uint8_t> back(frame.size());
          size_t got = 0;
          while (got < back.size()) {
            const int64_t n =
                port.readAvailable(back.data() + got, back.size() - got, Deadline::afterMs(2000));
            if (n <= 0) break;
            got += static_cast<size_t>(n);
          }
        },
        [&] { phone.writeAll(frame.data(), frame.size()); }));
  }
  reportLatencies(state, micros);
}
BENCHMARK(BM_RawPtyWakeUp)->UseRealTime()->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
