/*
 * Defines the bound functions that test modules call on msgdesc, msglink and modloader. Each is a
 * static BoundMethod naming a module and an export, and calling it yields a function pointer that
 * may be null. Reporter and the two value lookups route msgdesc access results back through
 * msgdesc's error callback and keep an ORed status word.
 */
#include "bound_calls.h"

namespace zor::exchange {

using framework::BoundMethod;

// Each definition pairs a module name with an export name, and the template argument fixes the
// signature the pointer is used with.
BoundMethod<GetProcessValueFn> Msgdesc::getProcessValue{"msgdesc", "dvg2_02GetProcessValue"};
BoundMethod<GetOperationTypeValueFn> Msgdesc::getOperationTypeValue{"msgdesc",
                                                                    "dvg2_03GetOperationTypeValue"};
BoundMethod<GetSizeOfStructFn> Msgdesc::getSizeOfStruct{"msgdesc", "dvg2_06GetSizeOfStruct"};
BoundMethod<GetFieldValueFn> Msgdesc::getFieldValue{"msgdesc", "dvg2_07GetFieldValueFromStruct"};
BoundMethod<SwapFieldValueFn> Msgdesc::swapFieldValue{"msgdesc", "dvg2_09SwapFieldValueFromStruct"};
BoundMethod<SetFctSwapValueFn> Msgdesc::setFctSwapValue{"msgdesc", "dvg2_10SetFctSwapValue"};
BoundMethod<RunErrCallbackFn> Msgdesc::runErrCallback{"msgdesc", "dvg2_15RunErrCallback"};
BoundMethod<StructAllocFn> Msgdesc::structAlloc{"msgdesc", "dvg2_18StructAlloc"};
BoundMethod<SetNumFieldValueFn> Msgdesc::setNumFieldValue{"msgdesc",
                                                          "dvg2_21SetNumFieldValueToStruct"};
BoundMethod<StructFreeFn> Msgdesc::structFree{"msgdesc", "dvg2_24StructFree"};
BoundMethod<PcEmbExitFn> Msgdesc::pcEmbExit{"msgdesc", "dvg2_01PcEmbExit"};

BoundMethod<HML1_1SendFrameFn> Msglink::sendFrame{"msglink", "HML1_1SendFrame"};
BoundMethod<HML0_11ReadFrameFn> Msglink::readFrame{"msglink", "HML0_11ReadFrame"};
BoundMethod<HML3_8GetCurrentHMLHandleFn> Msglink::currentHandle{"msglink",
                                                                "HML3_8GetCurrentHMLHandle"};
BoundMethod<HML6_0ExtractMsgFn> Msglink::extractMsg{"msglink", "HML6_0ExtractMsg"};

BoundMethod<DllTraceLogTimeFn> Loader::traceTime{"modloader", "DllTraceLogTime"};
BoundMethod<DllTraceLogNameFn> Loader::traceName{"modloader", "DllTraceLogName"};
BoundMethod<DllTraceLogParamFn> Loader::traceParam{"modloader", "DllTraceLogParam"};
BoundMethod<DllGetFilePathFn> Loader::getFilePath{"modloader", "DllGetFilePath"};

// A zero word leaves the status untouched and returns 0. For example, word 3 without msgdesc ORs 3
// into the status and returns 3. With msgdesc present, the callback's return value is ORed in
// instead.
uint32_t Reporter::report(AccessMacro macro, uint32_t word, uint32_t line) {
  if (word == 0) return 0;
  // Without msgdesc nothing can be reported; the word itself still counts.
  RunErrCallbackFn run = Msgdesc::runErrCallback();
  status_ |= run != nullptr ? run(macro, word, sourceName_, line) : word;
  return word;
}

// If the function is not bound, nothing is reported and the value stays 0. Otherwise the call's
// result word is reported under this macro and line.
uint16_t processValue(Reporter& reporter, const char* name, uint32_t line) {
  uint16_t value = 0;
  GetProcessValueFn get = Msgdesc::getProcessValue();
  if (get != nullptr) reporter.report(kMacroGetProcess, get(name, &value), line);
  return value;
}

uint16_t operationTypeValue(Reporter& reporter, const char* name, uint32_t line) {
  uint16_t value = 0;
  GetOperationTypeValueFn get = Msgdesc::getOperationTypeValue();
  if (get != nullptr) reporter.report(kMacroGetOperationType, get(name, &value), line);
  return value;
}

}  // namespace zor::exchange
