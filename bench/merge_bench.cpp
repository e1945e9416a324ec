// The image merge against `cat components > out` on the same 1 GiB of
// component files, in the same run: the merge copies every byte once,
// reads the image back once for its CRC and must stay within 1.5 times the
// plain copy. The components go to $ZOR_BENCH_MERGE_DIR when set (else the
// system's temporary folder) and are removed at the end. The counter
// peak_rss_growth_MiB tells what the merge added to the process's peak
// memory on top of the components' set-up.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "image/platform.h"
#include "image/version_codec.h"
#include "merge/image_merge.h"
#include "operator/operator_interface.h"

namespace {

namespace fs = std::filesystem;

struct Component {
  int row;
  const char* name;
  size_t mebibytes;
};
// 1 GiB in all, in the shares a dual-module image has.
constexpr Component kComponents[] = {
    {zor::kRowXldr, "xldr.nb0", 1},     {zor::kRowIpl, "ipl.nb0", 3},
    {zor::kRowFlash, "flash.nb0", 600}, {zor::kRowCustomer, "customer.nb0", 200},
    {zor::kRowCp, "cp.bin", 180},       {zor::kRowCp1, "cp1.bin", 40},
};

class Silent : public zor::OperatorInterface {
 public:
  zor::MessageAnswer showMessage(std::string_view, zor::MessageButtons, zor::MessageIcon) override {
    return zor::MessageAnswer::kOk;
  }
  int choosePlatform(int preset) override { return preset; }
  void focusImagePath() override {}
};

class NoHelpers : public zor::MergeHelpers {
 public:
  bool runDdrPack(const std::string&, int&) override { return true; }
  bool runLogoConverter(const std::string&, const std::string&) override { return true; }
};

class Workspace {
 public:
  Workspace() {
    const char* base = std::getenv("ZOR_BENCH_MERGE_DIR");
    dir_ = fs::path(base != nullptr ? base : fs::temp_directory_path().string()) /
           ("zor-merge-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    std::vector<char> block(1 << 20);
    std::mt19937_64 random(7);
    for (const auto& c : kComponents) {
      std::ofstream out(dir_ / c.name, std::ios::binary);
      for (size_t i = 0; i < c.mebibytes; ++i) {
        for (size_t at = 0; at < block.size(); at += 8) {
          uint64_t v = random();
          std::memcpy(block.data() + at, &v, 8);
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
      }
    }
  }
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string file(const std::string& name) const { return (dir_ / name).string(); }

 private:
  fs::path dir_;
};

const Workspace& workspace() {
  static const Workspace w;
  return w;
}

long peakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Both start from no output file: truncating the last run's gigabyte costs
// as much as a good part of the copy and would blur the comparison.
void freshOutput(benchmark::State& state, const std::string& path) {
  state.PauseTiming();
  std::error_code ignored;
  fs::remove(path, ignored);
  state.ResumeTiming();
}

void BM_CatComponents(benchmark::State& state) {
  const Workspace& w = workspace();
  std::string command = "cat";
  for (const auto& c : kComponents) command += " '" + w.file(c.name) + "'";
  command += " > '" + w.file("cat.bin") + "'";
  for (auto _ : state) {
    freshOutput(state, w.file("cat.bin"));
    if (std::system(command.c_str()) != 0) state.SkipWithError("cat failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1LL << 30));
}

void BM_MergeImage(benchmark::State& state) {
  const Workspace& w = workspace();
  zor::MergeRequest request;
  request.platform = zor::kPlatformDualModule;
  request.version = "1.2.3.4";
  request.encrypt = state.range(0) != 0;
  request.outputPath = w.file("merged.bin");
  for (const auto& c : kComponents) {
    request.rows[static_cast<size_t>(c.row)] = zor::MergeRowInput{true, w.file(c.name), 0};
  }
  Silent op;
  NoHelpers helpers;
  zor::BuiltInVersionCodec codec;
  zor::SettingsStore settings(w.file("ZORCfg.ini"));
  const zor::SecureBlock block = zor::makeSecureBlockTemplate(zor::crypto::AesIv{});
  zor::MergeServices services{op, helpers, codec, settings, w.file(""), block};
  // The peak before the first merge, the components' set-up included.
  static const long before = peakRssKiB();
  for (auto _ : state) {
    freshOutput(state, request.outputPath);
    auto outcome = zor::mergeImage(request, services);
    if (!outcome.succeeded) state.SkipWithError(outcome.reason.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1LL << 30));
  state.counters["peak_rss_growth_MiB"] = static_cast<double>(peakRssKiB() - before) / 1024.0;
}

double fastest(const std::vector<double>& v) {
  return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// The machine is shared, so each figure is the fastest of several runs.
#define MERGE_BENCH(bench)                \
  BENCHMARK(bench)                        \
      ->Unit(benchmark::kMillisecond)     \
      ->UseRealTime()                     \
      ->Iterations(1)                     \
      ->Repetitions(7)                    \
      ->ComputeStatistics("min", fastest) \
      ->ReportAggregatesOnly(true)

MERGE_BENCH(BM_CatComponents);
MERGE_BENCH(BM_MergeImage)->Arg(0);
MERGE_BENCH(BM_MergeImage)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
