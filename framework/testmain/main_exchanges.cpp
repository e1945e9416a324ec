// dv11_01 ... dv11_12, dv11_26: the requests to the phone's test process.
// Each is one exchange described by its messages; ping, RAM allocation and
// identification add a step of their own.
#include "testmain_state.h"
#include "zor/framework/module_frame.h"
#include "zor/framework/testcore.h"

using zor::exchange::Exchange;
using zor::exchange::ExchangeSpec;
using zor::exchange::runExchange;
using zor::exchange::TraceScope;
using zor::testmain::exchangeId;

namespace {

// These generic layouts are shared by several exports here. The ping uses the request layout as
// its own answer.
constexpr const char* kGenericRequest = "t_vyrtop_GenericPcSc";
constexpr const char* kGenericConfirm = "t_vyrtop_GenericScPc";
constexpr const char* kProcessVyr = "PROCESS_VYR";
constexpr const char* kMainEvent = "VYR_MAIN_EVENT";

// dv11_10Identification uses this for the word it writes after the request. That word is added
// once swapRequest has already run, so it is swapped on its own.
zor::framework::BoundMethod<Dv05SwapU32Fn> swapU32{"testcore", "dv05_01Swap_u32"};

// This is a command-only request: the spec names no fields and no answer type. The function number
// becomes the exchange id through exchangeId.
uint32_t sendCommand(uint8_t function, uint32_t timeoutMs, const char* command) {
  return runExchange(ExchangeSpec{.id = exchangeId(function),
                                  .requestType = kGenericRequest,
                                  .receiver = kProcessVyr,
                                  .operationType = kMainEvent,
                                  .command = command},
                     timeoutMs);
}

// dv11_09 and dv11_26 share this layout and confirmation; they differ only in function number and
// command.
uint32_t freeRam(uint8_t function, uint32_t timeoutMs, uint32_t address, const char* command) {
  return runExchange(ExchangeSpec{.id = exchangeId(function),
                                  .requestType = "t_vyrmain_FreeRAMPcSc",
                                  .receiver = kProcessVyr,
                                  .operationType = kMainEvent,
                                  .command = command,
                                  .fields = {{"v_Address", address}},
                                  .answerType = kGenericConfirm,
                                  .answerOperation = "VYR_MAIN_FREE_RAM_CNF"},
                     timeoutMs);
}

}  // namespace

ZOR_MODULE_EXPORT uint32_t dv11_01ActivationPcSc(uint32_t timeoutMs, uint32_t activation) {
  TraceScope trace("dv11_01ActivationPcSc");
  // The activation value is the only field, and the confirmation must carry the same command name
  // as its operation.
  return runExchange(ExchangeSpec{.id = exchangeId(0x01),
                                  .requestType = "t_vyrmain_ActivationPcSc",
                                  .receiver = kProcessVyr,
                                  .operationType = "VYR_INIT_REQ",
                                  .command = "VYR_MAIN_ACTIVATION",
                                  .fields = {{"v_Activation", activation}},
                                  .answerType = kGenericConfirm,
                                  .answerOperation = "VYR_MAIN_ACTIVATION"},
                     timeoutMs);
}

ZOR_MODULE_EXPORT uint32_t dv11_04BlockingDefense(uint32_t timeoutMs) {
  TraceScope trace("dv11_04BlockingDefense");
  return sendCommand(0x04, timeoutMs, "VYR_MAIN_BLOCKING");
}

ZOR_MODULE_EXPORT uint32_t dv11_05NoBlockingDefense(uint32_t timeoutMs) {
  TraceScope trace("dv11_05NoBlockingDefense");
  return sendCommand(0x05, timeoutMs, "VYR_MAIN_NO_BLOCKING");
}

ZOR_MODULE_EXPORT uint32_t dv11_06WatchdogGeneration(uint32_t timeoutMs) {
  TraceScope trace("dv11_06WatchdogGeneration");
  return sendCommand(0x06, timeoutMs, "VYR_MAIN_WATCHDOG");
}

ZOR_MODULE_EXPORT uint32_t dv11_07SendOnkey(uint32_t timeoutMs) {
  TraceScope trace("dv11_07SendOnkey");
  // This request has no command. It goes to and from PROCESS_ENV with the on-key indication
  // operation, the same type dv10_00IntMain looks up.
  return runExchange(ExchangeSpec{.id = exchangeId(0x07),
                                  .requestType = kGenericRequest,
                                  .receiver = "PROCESS_ENV",
                                  .transmitter = "PROCESS_ENV",
                                  .operationType = "HARI_ENV_ONKEY_IND"},
                     timeoutMs);
}

ZOR_MODULE_EXPORT uint32_t dv11_08AllocateRAM(uint32_t timeoutMs, uint32_t sizeBytes, uint32_t mode,
                                              uint32_t pool, uint32_t* address) {
  TraceScope trace("dv11_08AllocateRAM");
  // The steps run in a fixed order: allocate both layouts; fill header, command and fields;
  // swapRequest after the last set; then send and wait.
  Exchange exchange(exchangeId(0x08));
  if (!exchange.allocate("t_vyrmain_AllocateRAMPcSc", "t_vyrmain_AllocateRAMScPc"))
    return exchange.result();
  exchange.setHeader(zor::exchange::kProcessPc, kProcessVyr, kMainEvent);
  exchange.setCommand("VYR_MAIN_ALLOCATE_RAM_REQ");
  exchange.set("v_Size", sizeBytes);
  exchange.set("v_Mode", mode);
  exchange.set("v_PoolId", pool);
  exchange.swapRequest();
  // The expected answer length is the size of the allocated answer layout.
  if (!exchange.send(timeoutMs) ||
      !exchange.wait(timeoutMs, static_cast<uint16_t>(exchange.answerBytes()), kProcessVyr,
                     zor::exchange::kProcessPc, "VYR_MAIN_ALLOCATE_RAM_CNF"))
    return exchange.result();
  uint8_t error = 0;
  uint32_t allocated = 0;
  exchange.read("v_Error", &error);
  exchange.read("v_Size", &allocated);
  // An allocation of another size than asked is no allocation: the address
  // is not handed out (and the result is clean, as the phone said no error).
  if (error == 0 && allocated == sizeBytes) {
    uint32_t phoneAddress = 0;
    if (exchange.read("v_Address", &phoneAddress) == 0 && address != nullptr)
      *address = phoneAddress;
  }
  // This runs whether or not the address was handed out, so the phone's error byte always becomes
  // the exchange error.
  exchange.setError(error);
  return exchange.result();
}

ZOR_MODULE_EXPORT uint32_t dv11_09FreeRAM(uint32_t timeoutMs, uint32_t address) {
  TraceScope trace("dv11_09FreeRAM");
  return freeRam(0x09, timeoutMs, address, "VYR_MAIN_FREE_RAM_REQ");
}

ZOR_MODULE_EXPORT uint32_t dv11_26Free32BytesAlignedRAM(uint32_t timeoutMs, uint32_t address) {
  TraceScope trace("dv11_26Free32BytesAlignedRAM");
  // 26 is decimal here (0x1A), while most exports write their number in hex; dv11_10 likewise
  // passes decimal 10, the same as 0x0A.
  return freeRam(26, timeoutMs, address, "VYR_MAIN_FREE_RAM_32BYTES_ALIGNED_REQ");
}

ZOR_MODULE_EXPORT uint32_t dv11_10Identification(uint32_t timeoutMs, uint32_t pin,
                                                 uint8_t withComplement) {
  TraceScope trace("dv11_10Identification");
  Exchange exchange(exchangeId(10));
  // withComplement must be exactly 1; any other value sends the plain structure.
  const uint32_t extra = withComplement == 1 ? 4 : 0;
  // extra widens the request by 4 bytes, leaving room for the complement after the structure.
  if (!exchange.allocate("t_vyrmain_IdentificationPcSc", kGenericConfirm, extra))
    return exchange.result();
  exchange.setHeader(zor::exchange::kProcessPc, kProcessVyr, "VYR_ID_EVENT");
  exchange.setCommand("VYR_IDENTIFY");
  exchange.set("v_PIN", pin);
  exchange.swapRequest();
  if (extra != 0) {
    // The PIN's complement, in the phone's order, right after the structure.
    const uint32_t complement = swapU32()(~pin);
    std::memcpy(exchange.request() + exchange.requestSize(), &complement, 4);
  }
  // A null operation, as in backgroundLoopMain, accepts an answer of any operation type.
  if (!exchange.send(timeoutMs) ||
      !exchange.wait(timeoutMs, static_cast<uint16_t>(exchange.answerBytes()), kProcessVyr,
                     zor::exchange::kProcessPc, nullptr))
    return exchange.result();
  uint8_t error = 0;
  exchange.read("v_Error", &error);
  exchange.setError(error);
  return exchange.result();
}

ZOR_MODULE_EXPORT uint32_t dv11_12TransmissionPing(uint32_t timeoutMs, uint16_t pingValue) {
  TraceScope trace("dv11_12TransmissionPing");
  Exchange exchange(exchangeId(0x0C));
  if (!exchange.allocate(kGenericRequest, kGenericRequest)) return exchange.result();
  // Sender and receiver are both the PC process, matching the echoed answer the wait below
  // expects.
  exchange.setHeader(zor::exchange::kProcessPc, zor::exchange::kProcessPc, kMainEvent);
  exchange.set("v_Command", pingValue);
  exchange.swapRequest();
  // The phone echoes the request: the answer is the same message.
  if (!exchange.send(timeoutMs) ||
      !exchange.wait(timeoutMs, static_cast<uint16_t>(exchange.requestBytes()),
                     zor::exchange::kProcessPc, zor::exchange::kProcessPc, kMainEvent))
    return exchange.result();
  uint16_t echoed = 0;
  // Only a successful read whose value differs from the sent one sets kTestmainPingMismatch.
  if (exchange.read("v_Command", &echoed) == 0 && echoed != pingValue)
    exchange.setError(zor::framework::kTestmainPingMismatch);
  return exchange.result();
}
