/*
 * Builds one request/answer exchange with a phone. Msgdesc allocates and fills the request
 * structures, msglink sends the request and waits for a matching answer frame, and the result word
 * combines the exchange id, answer error, link byte and report status. Calls must follow
 * runExchange's order. Allocate comes first, then set the header and fields, then swapRequest
 * converts the set fields to phone order before send, and wait must come before reading answer
 * fields. TraceScope brackets an export with loader trace calls.
 */
#include "exchange.h"

#include <cstdlib>

#include "zor/framework/testcore.h"
#include "zor/platform/system.h"

namespace zor::exchange {
namespace {

// Testcore's value swap converts a 16-bit value to phone byte order. When it is not bound, values
// pass through unchanged.
framework::BoundMethod<Dv05SwapValueFn> swapValue{"testcore", "dv05_06SwapValue"};

// The first 8 bytes of every message: length, transmitter, receiver,
// operation type.
constexpr const char* kHeaderLength = "s_MsgHeader.v_Length";
constexpr const char* kHeaderTransmitter = "s_MsgHeader.s_Transmitter";
constexpr const char* kHeaderReceiver = "s_MsgHeader.s_Receiver";
constexpr const char* kHeaderOperation = "s_MsgHeader.v_OperationType";

// The local time at send, narrowed to 16-bit fields. It is handed to the link with the wait as the
// send time.
st_hml_Time localTimeRecord() {
  const platform::CalendarTime now = platform::localTime();
  st_hml_Time record{};
  record.wYear = static_cast<uint16_t>(now.year);
  record.wMonth = static_cast<uint16_t>(now.month);
  record.wDayOfWeek = static_cast<uint16_t>(now.weekday);
  record.wDay = static_cast<uint16_t>(now.day);
  record.wHour = static_cast<uint16_t>(now.hour);
  record.wMinute = static_cast<uint16_t>(now.minute);
  record.wSecond = static_cast<uint16_t>(now.second);
  record.wMilliseconds = static_cast<uint16_t>(now.millisecond);
  return record;
}

uint16_t toPhoneOrder(uint16_t value) {
  if (Dv05SwapValueFn swap = swapValue()) swap(&value, sizeof value);
  return value;
}

}  // namespace

// A zero error and a zero link byte return the report status. Otherwise the id takes the top two
// bytes, then the error, then the link byte. For example, group 0x12, function 0x34 and error 5
// with link byte 0 give 0x12340500.
uint32_t composeResult(const ExchangeId& id, uint8_t error, uint8_t linkByte, uint32_t status) {
  if (error == 0 && linkByte == 0) return status;
  return (static_cast<uint32_t>(id.group) << 24) | (static_cast<uint32_t>(id.function) << 16) |
         (static_cast<uint32_t>(error) << 8) | linkByte;
}

// Structures are freed only when msgdesc is bound, and each free is reported.
Exchange::~Exchange() {
  StructFreeFn free = Msgdesc::structFree();
  if (free == nullptr) return;
  if (request_.structure != nullptr)
    reporter_.report(kMacroStructFree, free(request_.structure), __LINE__);
  if (answer_.structure != nullptr)
    reporter_.report(kMacroStructFree, free(answer_.structure), __LINE__);
}

// Allocates the structure, then reads its size. A failing report or a null structure stops early
// with false, and the result word still holds the failure.
bool Exchange::allocateBuffer(const char* typeName, uint32_t extra, Buffer& buffer) {
  StructAllocFn alloc = Msgdesc::structAlloc();
  GetSizeOfStructFn sizeOf = Msgdesc::getSizeOfStruct();
  if (alloc == nullptr || sizeOf == nullptr) return false;
  if (reporter_.report(kMacroStructAlloc, alloc(typeName, &buffer.structure), __LINE__) != 0 ||
      buffer.structure == nullptr)
    return false;
  if (reporter_.report(kMacroGetSizeOfStruct, sizeOf(typeName, &buffer.size), __LINE__) != 0)
    return false;
  buffer.extra = extra;
  // Without extra bytes, data is the structure itself. With extra bytes, data is a separate buffer
  // of size + extra, for example 20 + 8 = 28 bytes.
  buffer.data = buffer.structure;
  if (extra != 0) {
    // Bytes that follow the structure in one message: a buffer of both, the
    // structure's bytes (0xCC as allocated) first.
    buffer.withExtra.assign(buffer.size + extra, 0xCC);
    buffer.data = buffer.withExtra.data();
  }
  return true;
}

bool Exchange::allocate(const char* requestType, const char* answerType, uint32_t requestExtra,
                        uint32_t answerExtra) {
  requestType_ = requestType;
  answerType_ = answerType;
  // Both sides are attempted even when the request fails, and a null type name counts as nothing
  // to allocate.
  const bool requestOk =
      requestType == nullptr || allocateBuffer(requestType, requestExtra, request_);
  const bool answerOk = answerType == nullptr || allocateBuffer(answerType, answerExtra, answer_);
  return requestOk && answerOk;
}

void Exchange::set(const char* path, uint32_t number) {
  if (SetNumFieldValueFn setNum = Msgdesc::setNumFieldValue())
    reporter_.report(kMacroSetNumStructField, setNum(requestType_, request(), path, number),
                     __LINE__);
  // The path is recorded even when msgdesc is missing, so swapRequest converts exactly the fields
  // set since the last swap.
  setPaths_.push_back(path);
}

void Exchange::setHeader(const char* transmitter, const char* receiver, const char* operationType) {
  // All names are resolved before the first field is set, so the header fields are written
  // together.
  const uint16_t from = resolveProcess(transmitter);
  const uint16_t to = resolveProcess(receiver);
  const uint16_t operation = resolveOperation(operationType);
  set(kHeaderLength, requestBytes());
  set(kHeaderTransmitter, from);
  set(kHeaderReceiver, to);
  set(kHeaderOperation, operation);
}

void Exchange::setCommand(const char* commandName) {
  set("v_Command", resolveOperation(commandName));
}

void Exchange::swapRequest() {
  SwapFieldValueFn swap = Msgdesc::swapFieldValue();
  if (swap == nullptr) return;
  // Converts each recorded field of the request to phone order, then forgets the list so a field
  // is not swapped twice.
  for (const char* path : setPaths_)
    reporter_.report(kMacroSwapStructField, swap(requestType_, request(), path), __LINE__);
  setPaths_.clear();
}

bool Exchange::send(uint32_t timeoutMs) {
  // Stamped before sending, so the time passed to the link covers the whole exchange.
  sentAt_ = localTimeRecord();
  HML1_1SendFrameFn sendFrame = Msglink::sendFrame();
  const uint32_t linkResult =
      sendFrame != nullptr ? sendFrame(timeoutMs, request(), static_cast<uint16_t>(requestBytes()))
                           : HML_SEND_REFUSED;
  // A missing msglink counts as a refused send. Only the low byte is kept for the result word.
  linkByte_ = static_cast<uint8_t>(linkResult & 0xFF);
  return linkResult == 0;
}

bool Exchange::wait(uint32_t timeoutMs, uint16_t expectedLength, const char* transmitter,
                    const char* receiver, const char* operation) {
  // A null name becomes kAnyValue, so that part of the header is not matched.
  const uint16_t from = transmitter != nullptr ? resolveProcess(transmitter) : kAnyValue;
  const uint16_t to = receiver != nullptr ? resolveProcess(receiver) : kAnyValue;
  const uint16_t type = operation != nullptr ? resolveOperation(operation) : kAnyValue;
  return waitValues(timeoutMs, expectedLength, from, to, type);
}

bool Exchange::waitValues(uint32_t timeoutMs, uint16_t expectedLength, uint16_t transmitter,
                          uint16_t receiver, uint16_t operation) {
  if (answer() == nullptr) return false;
  // Enlarges the answer only when any length is accepted and the structure is smaller than
  // kAnyLengthAnswerBytes. An answer that is already larger keeps its buffer.
  if (expectedLength == kAnyValue && answerBytes() < kAnyLengthAnswerBytes) {
    // A frame of any length may fill up to this many bytes: give the answer
    // the room, its structure's bytes first.
    std::vector<uint8_t> room(kAnyLengthAnswerBytes, 0xCC);
    std::memcpy(room.data(), answer(), answerBytes());
    answer_.withExtra = std::move(room);
    answer_.data = answer_.withExtra.data();
  }
  // kAnyValue is passed as is so it keeps its wildcard meaning, and only real values are converted
  // to phone order.
  auto phone = [](uint16_t value) { return value == kAnyValue ? value : toPhoneOrder(value); };
  HML0_11ReadFrameFn readFrame = Msglink::readFrame();
  // The link copies the frame's message into the answer; never more than
  // the buffer holds, so a longer frame is waited for only by exact length.
  const uint32_t linkResult =
      readFrame != nullptr ? readFrame(timeoutMs, answer(), expectedLength, phone(transmitter),
                                       phone(receiver), phone(operation), &sentAt_)
                           : HML_TIMEOUT;
  linkByte_ = static_cast<uint8_t>(linkResult & 0xFF);
  return linkResult == 0;
}

uint32_t Exchange::readRaw(const char* typeName, const char* path, uint8_t* value) {
  SwapFieldValueFn swap = Msgdesc::swapFieldValue();
  GetFieldValueFn get = Msgdesc::getFieldValue();
  // Returns 1 without reporting when msgdesc or an answer is missing.
  if (swap == nullptr || get == nullptr || answer() == nullptr) return 1;
  // The field is converted from phone order in the answer itself before it is read.
  reporter_.report(kMacroSwapStructField, swap(typeName, answer(), path), __LINE__);
  return reporter_.report(kMacroGetStructField, get(typeName, answer(), path, value), __LINE__);
}

uint16_t Exchange::answerOperationType() {
  uint16_t type = 0;
  read(kHeaderOperation, &type);
  return type;
}

// Runs one full exchange from a plan. Each early return gives the result word of the step that
// failed.
uint32_t runExchange(const ExchangeSpec& plan, uint32_t timeoutMs) {
  Exchange exchange(plan.id);
  if (!exchange.allocate(plan.requestType, plan.answerType)) return exchange.result();
  exchange.setHeader(plan.transmitter, plan.receiver, plan.operationType);
  if (plan.command != nullptr) exchange.setCommand(plan.command);
  for (const FieldSet& field : plan.fields) exchange.set(field.path, field.value);
  exchange.swapRequest();
  // A plan without an answer type ends after a successful send.
  if (!exchange.send(timeoutMs) || plan.answerType == nullptr) return exchange.result();
  const uint16_t length =
      plan.anyLength ? kAnyValue : static_cast<uint16_t>(exchange.answerBytes());
  // The answer is expected from the plan's receiver to its transmitter, with the roles reversed
  // from the request. anyLength turns the exact-length match into a wildcard.
  if (!exchange.wait(timeoutMs, length, plan.receiver, plan.transmitter, plan.answerOperation))
    return exchange.result();
  uint8_t error = 0;
  // Without an error field, the error is 0 and every read below is done.
  if (plan.errorField != nullptr) exchange.read(plan.errorField, &error);
  exchange.setError(error);
  if (error == 0) {
    for (const FieldRead& field : plan.reads) {
      // Each field is read into 4 zeroed bytes, and only its first `width` bytes are copied out,
      // and only when the read succeeds and there is a target.
      uint8_t value[4] = {};
      if (exchange.read(field.path, reinterpret_cast<uint32_t*>(value)) == 0 && field.out)
        std::memcpy(field.out, value, field.width);
    }
  }
  return exchange.result();
}

// Logs time with flag 0 and the name on entry. The destructor logs time with flag 1, so the pair
// brackets the export's run.
TraceScope::TraceScope(const char* exportName) : name_(exportName) {
  if (DllTraceLogTimeFn time = Loader::traceTime()) time(0, name_);
  if (DllTraceLogNameFn name = Loader::traceName()) name(name_);
}

TraceScope::~TraceScope() {
  if (DllTraceLogTimeFn time = Loader::traceTime()) time(1, name_);
}

}  // namespace zor::exchange
