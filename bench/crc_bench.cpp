// CRC-16/XMODEM throughput for both routines, over a buffer that stays in
// the CPU cache (what the routine can do) and over a 256 MiB buffer (what
// memory lets it do), and in the image check's accumulated pieces. The
// buffer holds random bytes, or the first 256 MiB of $ZOR_BENCH_CRC_FILE
// when that is set (to run other CRC programs on the same data).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "image/crc16.h"
#include "image/image_file.h"

namespace {

const std::vector<uint8_t>& buffer() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(256u << 20);
    if (const char* file = std::getenv("ZOR_BENCH_CRC_FILE")) {
      std::ifstream in(file, std::ios::binary);
      in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
      if (in.gcount() == static_cast<std::streamsize>(b.size())) return b;
    }
    std::mt19937_64 gen(42);
    for (size_t i = 0; i + 8 <= b.size(); i += 8) {
      uint64_t v = gen();
      for (int k = 0; k < 8; ++k) b[i + k] = static_cast<uint8_t>(v >> (8 * k));
    }
    return b;
  }();
  return bytes;
}

void crcOnePiece(benchmark::State& state, zor::CrcPath path) {
  std::span<const uint8_t> data =
      std::span<const uint8_t>(buffer()).first(static_cast<size_t>(state.range(0)));
  zor::Crc16Xmodem crc(path);
  if (crc.path() != path) {
    state.SkipWithError("routine not available on this CPU");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(crc.update(data, zor::CrcMode::kFinish));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(data.size()));
}
BENCHMARK_CAPTURE(crcOnePiece, table, zor::CrcPath::kTable)
    ->Arg(1 << 20)
    ->Arg(256 << 20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(crcOnePiece, carryless, zor::CrcPath::kCarrylessMultiply)
    ->Arg(1 << 20)
    ->Arg(256 << 20)
    ->Unit(benchmark::kMicrosecond);

// What memory alone allows: every 64-bit word of the buffer read once.
void memoryRead(benchmark::State& state) {
  std::span<const uint8_t> data =
      std::span<const uint8_t>(buffer()).first(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    uint64_t sum = 0;
    for (size_t i = 0; i + 8 <= data.size(); i += 8) {
      uint64_t word;
      std::memcpy(&word, data.data() + i, 8);
      sum += word;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(data.size()));
}
BENCHMARK(memoryRead)->Arg(1 << 20)->Arg(256 << 20)->Unit(benchmark::kMicrosecond);

void crcInImagePieces(benchmark::State& state) {
  std::span<const uint8_t> all(buffer());
  for (auto _ : state) {
    zor::Crc16Xmodem crc;
    size_t at = 0;
    while (all.size() - at > zor::kImageCrcPieceBytes) {
      crc.update(all.subspan(at, zor::kImageCrcPieceBytes), zor::CrcMode::kAccumulate);
      at += zor::kImageCrcPieceBytes;
    }
    benchmark::DoNotOptimize(crc.update(all.subspan(at), zor::CrcMode::kFinishAccumulated));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(all.size()));
}
BENCHMARK(crcInImagePieces)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
