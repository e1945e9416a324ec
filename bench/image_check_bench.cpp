// The whole image check of a large, warm image file, beside a plain read of
// the same file in the way cat reads it (128 KiB at a time, data dropped).
// The image is written once to $ZOR_BENCH_IMAGE (default
// /tmp/zor-bench-image.bin) with $ZOR_BENCH_IMAGE_MIB MiB of entry data
// (default 1024) and left there for the next run and for outside tools.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "image/crc16.h"
#include "image/entry_types.h"
#include "image/image_check.h"
#include "image/merged_image.h"
#include "image/version_codec.h"

namespace {

std::string envOr(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : fallback;
}

// Entry sizes: a boot part, then the rest split over AP and modem entries.
std::vector<zor::ImageEntry> entriesFor(uint64_t dataBytes) {
  std::vector<zor::ImageEntry> entries{{zor::kEntryRamInit, 4096, 0, 0},
                                       {zor::kEntryUsbLoad, 65536, 0, 0}};
  uint64_t rest = dataBytes - 4096 - 65536;
  entries.push_back({zor::kEntryFlash, static_cast<uint32_t>(rest / 2), 0, 0});
  entries.push_back({zor::kEntryCp, static_cast<uint32_t>(rest - rest / 2), 0, 0});
  return entries;
}

const std::string& imagePath() {
  static const std::string path = [] {
    std::string p = envOr("ZOR_BENCH_IMAGE", "/tmp/zor-bench-image.bin");
    uint64_t dataBytes = std::stoull(envOr("ZOR_BENCH_IMAGE_MIB", "1024")) << 20;
    zor::ImageHeaderFields fields;
    fields.entries = entriesFor(dataBytes);
    fields.version = *zor::BuiltInVersionCodec().encode("1.2.300.4");
    fields.platform = 0;  // NXP5209
    zor::layOutEntries(fields.entries, zor::imageHeaderLength(fields.entries.size(), false));
    std::vector<uint8_t> header = zor::serializeImageHeader(fields);
    std::error_code ec;
    if (std::filesystem::file_size(p, ec) == header.size() + dataBytes) return p;

    // Data, then the header with the CRC over all of it.
    std::vector<uint8_t> piece(8u << 20);
    std::mt19937 gen(1);
    for (auto& b : piece) b = static_cast<uint8_t>(gen());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), header.size());
    zor::Crc16Xmodem crc;
    crc.update(std::span<const uint8_t>(header).subspan(2), zor::CrcMode::kAccumulate);
    for (uint64_t left = dataBytes; left > 0;) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
      out.write(reinterpret_cast<const char*>(piece.data()), n);
      crc.update(piece.data(), n, zor::CrcMode::kAccumulate);
      left -= n;
    }
    uint16_t value = crc.update(nullptr, 0, zor::CrcMode::kFinishAccumulated);
    zor::storeImageCrc(header, value);
    out.seekp(0);
    out.write(reinterpret_cast<const char*>(header.data()), 2);
    return p;
  }();
  return path;
}

class SilentOperator : public zor::OperatorInterface {
 public:
  zor::MessageAnswer showMessage(std::string_view, zor::MessageButtons, zor::MessageIcon) override {
    return zor::MessageAnswer::kOk;
  }
  int choosePlatform(int preset) override { return preset; }
  void focusImagePath() override {}
};

uint64_t readLikeCat(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return 0;
  std::setvbuf(f, nullptr, _IONBF, 0);
  static std::vector<char> block(128u << 10);
  uint64_t total = 0;
  size_t n;
  while ((n = std::fread(block.data(), 1, block.size(), f)) > 0) total += n;
  std::fclose(f);
  return total;
}

void plainRead(benchmark::State& state) {
  const std::string& path = imagePath();
  readLikeCat(path);  // warm
  uint64_t bytes = 0;
  for (auto _ : state) bytes += readLikeCat(path);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(plainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void wholeImageCheck(benchmark::State& state) {
  zor::DownloadOptions values;
  values.image = imagePath();
  readLikeCat(values.image);  // warm
  SilentOperator op;
  zor::BuiltInVersionCodec codec;
  uint64_t bytes = 0;
  for (auto _ : state) {
    auto outcome = zor::checkImage(values, op, codec);
    if (!outcome.passed()) {
      state.SkipWithError(outcome.reason.c_str());
      return;
    }
    bytes += std::filesystem::file_size(values.image);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(wholeImageCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
