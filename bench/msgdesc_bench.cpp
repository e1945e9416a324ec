// Structure access through msgdesc.so on the project's definition files:
// cached field writes and reads by path, symbol lookups, the cost of a type
// cache miss, and a hand-written struct access for comparison.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "zor/framework/modloader_api.h"
#include "zor/framework/msgdesc.h"

// Declared with C linkage. The started initializer is the only caller, and it passes resolver.
extern "C" int Init(GetModuleMethodFn getModuleMethod);

namespace {

// Starts at the build-time definitions folder. It is replaced by the temporary copy before Init
// runs, so getFilePath hands out the copy.
std::string interdependenceDirectory = ZOR_DEFINITIONS_DIR;

// Answers only FILE_TYPE_INTERDEP and returns 4 for any other type. It returns 7 when directory
// cannot hold the path plus its terminating NUL. For example, a 30-character path needs
// capacityBytes of at least 31.
int getFilePath(const char* typeName, int32_t capacityBytes, char* directory) {
  if (std::strcmp(typeName, "FILE_TYPE_INTERDEP") != 0) return 4;
  if (interdependenceDirectory.size() + 1 > static_cast<size_t>(capacityBytes)) return 7;
  std::memcpy(directory, interdependenceDirectory.c_str(), interdependenceDirectory.size() + 1);
  return 0;
}

// Resolves only modloader's DllGetFilePath, to getFilePath. Every other module and function pair
// gets nullptr.
void* resolver(const char* module, const char* function) {
  if (std::strcmp(module, "modloader") == 0 && std::strcmp(function, "DllGetFilePath") == 0) {
    return reinterpret_cast<void*>(&getFilePath);
  }
  return nullptr;
}

// Started once for the process; msgdesc writes its logs into a copy of the
// definition folder, not into the source tree.
bool started = [] {
  // The folder has a fixed name rather than one per process. overwrite_existing lets a later run
  // replace the files already copied there.
  const auto copy = std::filesystem::temp_directory_path() / "zor_msgdesc_bench";
  std::filesystem::create_directories(copy);
  for (const char* name : {"symbol.def", "symbol.top"}) {
    std::filesystem::copy_file(std::filesystem::path(ZOR_DEFINITIONS_DIR) / name, copy / name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  // This must happen before Init, since getFilePath reads this string.
  interdependenceDirectory = copy.string();
  // started is true only when both calls return 0. The && skips dvg2_00PcEmbInit when Init fails.
  // Every benchmark below checks started and skips itself if it is false.
  return Init(&resolver) == 0 && dvg2_00PcEmbInit() == 0;
}();

constexpr const char* kRequest = "t_vyrmain_AllocateRAMPcSc";

void BM_SetFieldByPath(benchmark::State& state) {
  // SkipWithError returns void, so its call can be returned directly.
  if (!started) return state.SkipWithError("msgdesc did not start");
  void* message = nullptr;
  // The message is allocated once, before the timed loop, and freed after it, so only the field
  // write is timed.
  dvg2_18StructAlloc(kRequest, &message);
  int32_t value = 0;
  for (auto _ : state) {
    // Pre-incrementing writes a different value on each iteration.
    if (dvg2_21SetNumFieldValueToStruct(kRequest, message, "s_MsgHeader.v_Length", ++value) != 0) {
      state.SkipWithError("set failed");
      break;
    }
  }
  benchmark::DoNotOptimize(message);
  dvg2_24StructFree(message);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetFieldByPath);

void BM_GetFieldByPath(benchmark::State& state) {
  if (!started) return state.SkipWithError("msgdesc did not start");
  void* message = nullptr;
  // As in the set benchmark, allocation and freeing stay outside the timed loop.
  dvg2_18StructAlloc(kRequest, &message);
  uint32_t size = 0;
  for (auto _ : state) {
    if (dvg2_07GetFieldValueFromStruct(kRequest, message, "v_Size", &size) != 0) {
      state.SkipWithError("get failed");
      break;
    }
    benchmark::DoNotOptimize(size);
  }
  dvg2_24StructFree(message);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetFieldByPath);

void BM_GetIndexedFieldByVariable(benchmark::State& state) {
  if (!started) return state.SkipWithError("msgdesc did not start");
  constexpr const char* kLoop = "t_vyrmain_NewBackGroundLoopScPc";
  void* message = nullptr;
  dvg2_18StructAlloc(kLoop, &message);
  int32_t index = 0;
  // index is passed by address under the name vl_Key. The loop then changes index before each read
  // of the path that uses [vl_Key].
  dvg2_13SetAsIndice("vl_Key", &index, 1);
  uint32_t word = 0;
  for (auto _ : state) {
    // Masking with 3 cycles the index through 1, 2, 3, 0, 1, and so on. The first read uses 1.
    index = (index + 1) & 3;
    if (dvg2_07GetFieldValueFromStruct(kLoop, message, "v_PublicKeySecurity[vl_Key]", &word) != 0) {
      state.SkipWithError("get failed");
      break;
    }
    benchmark::DoNotOptimize(word);
  }
  // Passes the same 1 that was given to dvg2_13SetAsIndice.
  dvg2_22UnsetIndice(1);
  dvg2_24StructFree(message);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetIndexedFieldByVariable);

// What a module with a compiled-in layout would do instead.
void BM_HandWrittenStructAccess(benchmark::State& state) {
  struct Request {
    uint16_t length, transmitter, receiver, operationType, command, mode;
    uint32_t size, poolId;
  };
  Request request{};
  uint16_t value = 0;
  for (auto _ : state) {
    request.length = ++value;
    // DoNotOptimize makes the compiler treat the struct as used, so the write cannot be dropped.
    benchmark::DoNotOptimize(request);
    uint16_t read = request.length;
    benchmark::DoNotOptimize(read);
  }
  // Each iteration does one write and one read, so it counts as two items. This makes the per-item
  // time comparable with the set and get benchmarks.
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_HandWrittenStructAccess);

void BM_ProcessLookup(benchmark::State& state) {
  if (!started) return state.SkipWithError("msgdesc did not start");
  uint16_t value = 0;
  for (auto _ : state) {
    dvg2_02GetProcessValue("PROCESS_VYR", &value);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProcessLookup);

void BM_OperationTypeLookup(benchmark::State& state) {
  if (!started) return state.SkipWithError("msgdesc did not start");
  uint16_t value = 0;
  for (auto _ : state) {
    dvg2_03GetOperationTypeValue("MOBI_PMG_VYR_STATUS_SECTION_REQ", &value);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OperationTypeLookup);

// Size lookups of one type (always cached) against five types in turn, one
// more than the type cache holds, so every lookup misses and asks top.so.
void BM_TypeLookup(benchmark::State& state) {
  if (!started) return state.SkipWithError("msgdesc did not start");
  const char* const kTypes[] = {"t_vyrtop_GenericPcSc", "t_vyrtop_GenericScPc",
                                "t_vyrmain_FreeRAMPcSc", "t_vyrmain_ReadMEMPcSc",
                                "t_pmg_VyrStatusSectionReq"};
  // range(0) is 1 or 5. With 1, next stays at 0. With 5, next visits 0, 1, 2, 3, 4, then 0 again.
  const int distinct = static_cast<int>(state.range(0));
  uint32_t size = 0;
  int next = 0;
  for (auto _ : state) {
    dvg2_06GetSizeOfStruct(kTypes[next], &size);
    next = next + 1 == distinct ? 0 : next + 1;
    benchmark::DoNotOptimize(size);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(distinct == 1 ? "cache hit" : "cache miss");
}
BENCHMARK(BM_TypeLookup)->Arg(1)->Arg(5);

// Field reads over twelve message types in turn: the type and field caches
// (4 and 10 structures) miss on every read.
void BM_GetFieldAllCachesMissing(benchmark::State& state) {
  if (!started) return state.SkipWithError("msgdesc did not start");
  const char* const kTypes[] = {
      "t_vyrtop_GenericPcSc",      "t_vyrtop_GenericScPc",      "t_vyrmain_ActivationPcSc",
      "t_vyrmain_AllocateRAMPcSc", "t_vyrmain_AllocateRAMScPc", "t_vyrmain_FreeRAMPcSc",
      "t_vyrmain_ReadMEMPcSc",     "t_vyrmain_WriteMEMPcSc",    "t_vyrmain_ReadMEMScPc",
      "t_pmg_VyrStatusSectionReq", "t_pmg_VyrUpdateSectionReq", "t_pmg_VyrUpdateSectionCnf"};
  // The same zeroed 64-byte buffer, aligned to 8, is read as each of the twelve types. Only the
  // header length field is read.
  alignas(8) uint8_t message[64] = {};
  uint16_t length = 0;
  size_t next = 0;
  for (auto _ : state) {
    dvg2_07GetFieldValueFromStruct(kTypes[next], message, "s_MsgHeader.v_Length", &length);
    // Wraps after the twelfth type, so the order repeats every 12 reads.
    next = (next + 1) % (sizeof kTypes / sizeof kTypes[0]);
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetFieldAllCachesMissing);

}  // namespace

BENCHMARK_MAIN();
