#pragma once
// The functions of other modules that test modules call, bound by (module
// name, function name) through the loader on first use and kept. One set per
// module library (the static library is linked into each).
#include <cstdint>

#include "zor/framework/modloader_api.h"
#include "zor/framework/module_frame.h"
#include "zor/framework/msgdesc.h"
#include "zor/framework/msglink.h"

namespace zor::exchange {

// msgdesc: structure access by type name and field path.
using GetProcessValueFn = dvg2_02GetProcessValueFn;
using GetOperationTypeValueFn = dvg2_03GetOperationTypeValueFn;
using GetSizeOfStructFn = dvg2_06GetSizeOfStructFn;
using GetFieldValueFn = dvg2_07GetFieldValueFromStructFn;
using SwapFieldValueFn = dvg2_09SwapFieldValueFromStructFn;
using SwapValueFn = t_vadedov_FctSwapValue;
using SetFctSwapValueFn = dvg2_10SetFctSwapValueFn;
using RunErrCallbackFn = dvg2_15RunErrCallbackFn;
using StructAllocFn = dvg2_18StructAllocFn;
using SetNumFieldValueFn = dvg2_21SetNumFieldValueToStructFn;
using StructFreeFn = dvg2_24StructFreeFn;
using PcEmbExitFn = dvg2_01PcEmbExitFn;

struct Msgdesc {
  static framework::BoundMethod<GetProcessValueFn> getProcessValue;
  static framework::BoundMethod<GetOperationTypeValueFn> getOperationTypeValue;
  static framework::BoundMethod<GetSizeOfStructFn> getSizeOfStruct;
  static framework::BoundMethod<GetFieldValueFn> getFieldValue;
  static framework::BoundMethod<SwapFieldValueFn> swapFieldValue;
  static framework::BoundMethod<SetFctSwapValueFn> setFctSwapValue;
  static framework::BoundMethod<RunErrCallbackFn> runErrCallback;
  static framework::BoundMethod<StructAllocFn> structAlloc;
  static framework::BoundMethod<SetNumFieldValueFn> setNumFieldValue;
  static framework::BoundMethod<StructFreeFn> structFree;
  static framework::BoundMethod<PcEmbExitFn> pcEmbExit;
};

struct Msglink {
  static framework::BoundMethod<HML1_1SendFrameFn> sendFrame;
  static framework::BoundMethod<HML0_11ReadFrameFn> readFrame;
  static framework::BoundMethod<HML3_8GetCurrentHMLHandleFn> currentHandle;
  static framework::BoundMethod<HML6_0ExtractMsgFn> extractMsg;
};

struct Loader {
  static framework::BoundMethod<DllTraceLogTimeFn> traceTime;
  static framework::BoundMethod<DllTraceLogNameFn> traceName;
  static framework::BoundMethod<DllTraceLogParamFn> traceParam;
  static framework::BoundMethod<DllGetFilePathFn> getFilePath;
};

// The macro numbers under which a call is reported to msgdesc.
enum AccessMacro : uint32_t {
  kMacroGetProcess = 2,
  kMacroGetOperationType = 4,
  kMacroGetSizeOfStruct = 6,
  kMacroGetStructField = 7,
  kMacroSetNumStructField = 9,
  kMacroSwapStructField = 11,
  kMacroStructAlloc = 13,
  kMacroPcEmbExit = 16,
  kMacroStructFree = 17,
};

// Reports one access result under the caller's source name and line and
// keeps the OR of what the reports return (0 while every access succeeded).
class Reporter {
 public:
  explicit Reporter(const char* sourceName) : sourceName_(sourceName) {}
  // Returns `word` so that callers can test the access itself.
  uint32_t report(AccessMacro macro, uint32_t word, uint32_t line);
  uint32_t status() const { return status_; }

 private:
  const char* sourceName_;
  uint32_t status_ = 0;
};

// A process value (PROCESS_...) and an operation type or command by name,
// reported; the value stays 0 when the name is unknown.
uint16_t processValue(Reporter& reporter, const char* name, uint32_t line);
uint16_t operationTypeValue(Reporter& reporter, const char* name, uint32_t line);

}  // namespace zor::exchange
