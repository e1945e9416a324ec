// dv10_00, dv11_13 ... dv11_20: bringing the framework up and down, the
// module's frame, and the version and start-up ini exports.
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "bound_calls.h"
#include "testmain_state.h"
#include "zor/framework/module_frame.h"
#include "zor/framework/testcore.h"

namespace zor::testmain {
namespace {

using framework::BoundMethod;

// dv11_13InitVyrVar stores this from paramdata's init, and the background loop reads it through
// resetContextFunction. It stays null until then, or when paramdata cannot be bound.
std::atomic<Dva1ResetContextFn> resetContext{nullptr};
// dv10_00IntMain looks up the operation type of HARI_ENV_ONKEY_IND and stores it here;
// onKeyOperationType reads it back.
std::atomic<uint16_t> onKeyType{0};
// Only dv11_16IntSl sets this flag.
std::atomic<bool> serialLinkFlag{false};

using InitEntryFn = uint32_t (*)(void);
using ParamdataInitFn = uint32_t (*)(Dva1ResetContextFn* resetFunction);
using VersionFn = uint32_t (*)(void);

// Each binding names a module and one of its exports. runInit and dv11_13InitVyrVar check for a
// null result before calling.
BoundMethod<Dv05SwapValueFn> swapValue{"testcore", "dv05_06SwapValue"};
BoundMethod<InitEntryFn> intTop{"testcore", "dv00_00IntTop"};
BoundMethod<InitEntryFn> intAdc{"adctest", "dv41_00IntAdc"};
BoundMethod<ParamdataInitFn> intGenericDriver{"paramdata", "dva0_00IntGenericDriver"};
BoundMethod<InitEntryFn> intSmc{"simtest", "dv8_00IntSmc"};
BoundMethod<InitEntryFn> intSc{"basebandtest", "dv90_00IntSc"};
BoundMethod<InitEntryFn> intPcf{"pmictest", "dvb1_00IntPcf5060x"};
BoundMethod<VersionFn> linkVersion{"msglink", "Version"};
BoundMethod<VersionFn> linkRevision{"msglink", "Revision"};
BoundMethod<Dv04ReadIntegerIniFileFn> readIntegerIni{"testcore", "dv04_11ReadIntegerINIFile"};

// Hands testcore's dv05_06SwapValue to the message description layer as its swap function. This
// runs at start-up and again at exit.
void registerSwapFunction() {
  exchange::Msgdesc::setFctSwapValue()(swapValue());
}

template <typename Fn>
void runInit(BoundMethod<Fn>& entry) {
  if (Fn fn = entry()) fn();
}

// A start-up ini of the FILE_TYPE_MISC_INI folder: 0 and the value when the
// file is there, 1 and the default when it is not.
uint32_t readStartupIni(const char* file, const char* section, const char* key,
                        int32_t defaultValue, uint32_t* value) {
  // A null out pointer returns 1 before anything is looked up.
  if (value == nullptr) return 1;
  *value = static_cast<uint32_t>(defaultValue);
  char directory[250] = {};
  // If the loader has no path function, the directory stays empty.
  if (DllGetFilePathFn getPath = exchange::Loader::getFilePath())
    getPath("FILE_TYPE_MISC_INI", sizeof directory, directory);
  const std::string path = std::string(directory) + "/" + file;
  struct stat info {};
  // A missing file or a directory returns 1, with the default already written to *value.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 1;
  int32_t read = defaultValue;
  // A present file returns 0 even without the key: read starts at the default and keeps whatever
  // the ini reader leaves there.
  readIntegerIni()(path.c_str(), section, key, defaultValue, &read);
  *value = static_cast<uint32_t>(read);
  return 0;
}

}  // namespace

Dva1ResetContextFn resetContextFunction() {
  return resetContext.load();
}

uint16_t onKeyOperationType() {
  return onKeyType.load();
}

}  // namespace zor::testmain

using namespace zor::testmain;

ZOR_MODULE_FRAME(zor::framework::kTestmainModuleName, 1, 0, (zor::framework::ModuleHooks{}))

ZOR_MODULE_EXPORT uint32_t dv10_00IntMain(void) {
  zor::exchange::Reporter reporter(kSourceName);
  // A failed lookup shows in the returned status.
  onKeyType.store(zor::exchange::operationTypeValue(reporter, "HARI_ENV_ONKEY_IND", __LINE__));
  return reporter.status();
}

ZOR_MODULE_EXPORT uint32_t dv11_16IntSl(void) {
  serialLinkFlag.store(true);
  return 0;
}

// The order is: swap function, serial link flag, on-key type, testcore's process values, then the
// other modules. A module whose init cannot be bound is skipped.
ZOR_MODULE_EXPORT void dv11_13InitVyrVar(void) {
  zor::exchange::TraceScope trace("dv11_13InitVyrVar");
  registerSwapFunction();
  dv11_16IntSl();
  dv10_00IntMain();
  runInit(intTop);
  runInit(intAdc);
  // When paramdata cannot be bound, this stays null and is stored anyway, so a later background
  // loop reports kTestmainNoResetFunction.
  Dva1ResetContextFn reset = nullptr;
  if (ParamdataInitFn init = intGenericDriver()) init(&reset);
  resetContext.store(reset);
  runInit(intSmc);
  runInit(intSc);
  runInit(intPcf);
}

ZOR_MODULE_EXPORT void dv11_20ExitVyrVar(void) {
  zor::exchange::TraceScope trace("dv11_20ExitVyrVar");
  zor::exchange::Reporter reporter(kSourceName);
  // Nothing is returned, so an exit failure shows only through the reporter.
  reporter.report(zor::exchange::kMacroPcEmbExit, zor::exchange::Msgdesc::pcEmbExit()(), __LINE__);
  registerSwapFunction();
}

// The words are fixed. ini_transfer prints both of them into PRD_ID, since words[0] is not 0.
ZOR_MODULE_EXPORT uint32_t dv11_11GetDriverVersion(uint32_t* words, uint32_t* third) {
  if (words != nullptr) {
    words[0] = 0x34000045;
    words[1] = 0x36000107;
  }
  if (third != nullptr) *third = 0;
  return 0;
}

ZOR_MODULE_EXPORT uint32_t dv11_14GetSLDriverVersion_to_use(uint32_t* version, uint32_t* revision) {
  // Each value comes from msglink, and each is asked for only when its pointer is given.
  if (version != nullptr) *version = linkVersion()();
  if (revision != nullptr) *revision = linkRevision()();
  return 0;
}

ZOR_MODULE_EXPORT uint32_t dv11_15TraceVersionRequest(uint32_t /*unused*/) {
  return 0;
}

ZOR_MODULE_EXPORT uint32_t dv11_17ReadStartingModesFuncAddr(const char* key, uint32_t* value) {
  // A null key is read as "". The value gets -2 when the file is absent.
  return readStartupIni("StartingModes.ini", "STARTING_MODES_CONFIG", key != nullptr ? key : "", -2,
                        value);
}

ZOR_MODULE_EXPORT uint32_t dv11_18SetStartingModesConfiguration(uint32_t /*address*/,
                                                                uint32_t /*offset*/) {
  // Both arguments are ignored and 0 is returned.
  return 0;
}

ZOR_MODULE_EXPORT uint32_t dv11_19ReadScancodeBufferizedAddr(uint32_t* value) {
  // This default becomes the value when the ini file is absent.
  return readStartupIni("scancode_config.ini", "SCANCODE_BUFFERIZED", "SCANCODE_BUFFERIZED_ADDR",
                        static_cast<int32_t>(0x4806360C), value);
}

ZOR_MODULE_EXPORT uint32_t dv11_25SetPtReadSizeAndRamAddress(void) {
  return 0;
}

// Takes the phone's trace-error messages out of the current handle's stream
// (into `logPath` when it is not null).
ZOR_MODULE_EXPORT uint32_t dv11_21ExtractNoBd(const char* logPath) {
  zor::exchange::Reporter reporter(kSourceName);
  // The lookups of sender, receiver, operation type and size report their failures to the
  // reporter, but the returned value is extractMsg's alone.
  const uint16_t from = zor::exchange::processValue(reporter, "PROCESS_MIS", __LINE__);
  const uint16_t to = zor::exchange::processValue(reporter, "PROCESS_TD_SC", __LINE__);
  const uint16_t type = zor::exchange::operationTypeValue(reporter, "TRA_ERR_SEND_TO_PC", __LINE__);
  uint32_t size = 0;
  reporter.report(zor::exchange::kMacroGetSizeOfStruct,
                  zor::exchange::Msgdesc::getSizeOfStruct()("t_tra_TraceError", &size), __LINE__);
  // The structure size is narrowed to 16 bits for extractMsg.
  return zor::exchange::Msglink::extractMsg()(static_cast<uint16_t>(size), from, to, type, logPath);
}
