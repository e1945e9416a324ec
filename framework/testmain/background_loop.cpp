// dv11_00 / dv11_02: the message the phone sends by itself when it enters
// its test background loop (after every restart). A clean message resets
// paramdata's section context of the handle, whose RAM addresses the
// restart made stale.
#include "testmain_state.h"
#include "zor/framework/module_frame.h"

using zor::exchange::Exchange;
using zor::exchange::TraceScope;

namespace {

// The two layouts are told apart by the length in the received header, compared with the size of
// each structure.
constexpr const char* kNewMessage = "t_vyrmain_NewBackGroundLoopScPc";
constexpr const char* kOlderMessage = "t_vyrmain_BackGroundLoopScPc";

zor::framework::BoundMethod<uint32_t (*)(void)> initialised{"testcore", "dv00_01V_Vyrtop_Init_Var"};

// Any pointer may be null: put skips a null output, and so do the public key loops.
struct BackgroundOutputs {
  uint32_t* testMode;
  uint32_t* mode;
  uint32_t* softwareVersion0;
  uint32_t* softwareVersion1;
  uint32_t* publicKey;  // 4 words
  uint32_t* format;
};

template <typename T>
void put(T* out, T value) {
  if (out != nullptr) *out = value;
}

// The size stays 0 when it cannot be had, and that failure goes to the exchange's reporter.
uint32_t sizeOf(Exchange& exchange, const char* typeName) {
  uint32_t size = 0;
  exchange.reporter().report(zor::exchange::kMacroGetSizeOfStruct,
                             zor::exchange::Msgdesc::getSizeOfStruct()(typeName, &size), __LINE__);
  return size;
}

// dv11_03BackgroundLoopMain: `operation` null waits for any operation type.
uint32_t backgroundLoopMain(uint32_t timeoutMs, const char* operation,
                            const BackgroundOutputs& out) {
  Exchange exchange(zor::testmain::exchangeId(0x03));
  // No request type is given, because the phone sends this message unasked. The exchange only
  // waits; nothing is sent.
  if (!exchange.allocate(nullptr, kNewMessage)) return exchange.result();
  // kAnyValue accepts any message length, since either layout may arrive. The message must come
  // from PROCESS_ENV to the PC process.
  if (!exchange.wait(timeoutMs, zor::exchange::kAnyValue, "PROCESS_ENV", zor::exchange::kProcessPc,
                     operation))
    return exchange.result();

  uint32_t identity = 0;
  uint32_t mode = 0;
  uint16_t length = 0;
  exchange.read("v_Identity", &identity);
  exchange.read("v_Mode", &mode);
  exchange.read("s_MsgHeader.v_Length", &length);
  // An unknown identity leaves testMode unwritten, but mode is still handed out and the rest of
  // the message is still read.
  if (identity == zor::framework::kBackgroundIdentityTestMode0) {
    put(out.testMode, 0u);
  } else if (identity == zor::framework::kBackgroundIdentityTestMode1) {
    put(out.testMode, 1u);
  } else {
    exchange.setError(zor::framework::kTestmainBackgroundIdentity);
  }
  put(out.mode, mode);

  // The exchange was allocated with the new layout, so its fields are read by name directly. The
  // older layout needs readAs with its own type name.
  if (length == sizeOf(exchange, kNewMessage)) {
    uint32_t words[6] = {};
    exchange.read("v_SoftwareVersion[0]", &words[0]);
    exchange.read("v_SoftwareVersion[1]", &words[1]);
    exchange.read("v_PublicKeySecurity[0]", &words[2]);
    exchange.read("v_PublicKeySecurity[1]", &words[3]);
    exchange.read("v_PublicKeySecurity[2]", &words[4]);
    exchange.read("v_PublicKeySecurity[3]", &words[5]);
    put(out.softwareVersion0, words[0]);
    put(out.softwareVersion1, words[1]);
    // The loop stops at once for a null publicKey, and otherwise copies exactly four words.
    for (int i = 0; i < 4 && out.publicKey != nullptr; ++i) out.publicKey[i] = words[2 + i];
    put(out.format, 1u);
  } else if (length == sizeOf(exchange, kOlderMessage)) {
    // The older message carries no public key: its words are cleared.
    uint32_t words[2] = {};
    exchange.readAs(kOlderMessage, "v_SoftwareVersion[0]", &words[0]);
    exchange.readAs(kOlderMessage, "v_SoftwareVersion[1]", &words[1]);
    put(out.softwareVersion0, words[0]);
    put(out.softwareVersion1, words[1]);
    for (int i = 0; i < 4 && out.publicKey != nullptr; ++i) out.publicKey[i] = 0;
    put(out.format, 0u);
  } else {
    exchange.setError(zor::framework::kTestmainBackgroundLength);
  }

  // The context is reset only for a clean message, using the function that dv11_13InitVyrVar
  // stored. A null function there is an error.
  if (exchange.error() == 0) {
    if (Dva1ResetContextFn reset = zor::testmain::resetContextFunction()) {
      reset(0);
    } else {
      exchange.setError(zor::framework::kTestmainNoResetFunction);
    }
  }
  // This check comes last and only when nothing else failed, so kTestmainNotInitialised never
  // hides an earlier error.
  if (initialised()() != 1 && exchange.error() == 0 && exchange.reporter().status() == 0)
    exchange.setError(zor::framework::kTestmainNotInitialised);
  return exchange.result();
}

}  // namespace

ZOR_MODULE_EXPORT uint32_t dv11_00BackgroundLoop(uint32_t timeoutMs, uint32_t* testMode,
                                                 uint32_t* mode, uint32_t* softwareVersion0,
                                                 uint32_t* softwareVersion1, uint32_t* publicKey,
                                                 uint32_t* format) {
  TraceScope trace("dv11_00BackgroundLoop");
  // This export waits only for the background loop request operation.
  return backgroundLoopMain(
      timeoutMs, "VYR_BACKGROUND_LOOP_REQ",
      {testMode, mode, softwareVersion0, softwareVersion1, publicKey, format});
}

ZOR_MODULE_EXPORT uint32_t dv11_02ReleaseComBackgroundLoop(uint32_t timeoutMs, uint32_t* testMode,
                                                           uint32_t* mode,
                                                           uint32_t* softwareVersion0,
                                                           uint32_t* softwareVersion1,
                                                           uint32_t* publicKey, uint32_t* format) {
  TraceScope trace("dv11_02ReleaseComBackgroundLoop");
  // A null operation accepts any operation type.
  return backgroundLoopMain(
      timeoutMs, nullptr, {testMode, mode, softwareVersion0, softwareVersion1, publicKey, format});
}
