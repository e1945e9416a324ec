#pragma once
// One request/confirm exchange with a phone process, as every test export
// makes it: allocate the request and the confirm by type name, set and swap
// the header and body, send on the calling thread's current link handle, wait
// for the confirm that arrived after the request, swap back and read, free
// both, and compose the result word. Exports that follow the common shape
// describe their exchange (ExchangeSpec) and call runExchange; the few that
// need a step of their own drive an Exchange step by step.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "bound_calls.h"

namespace zor::exchange {

// Who reports: the source name given to msgdesc's error report, and the
// export's group and number for bits 31..16 of the result word (0 and 0 for
// modules that leave them clear).
struct ExchangeId {
  const char* sourceName;
  uint8_t group;
  uint8_t function;
};

inline constexpr uint16_t kAnyValue = 0xFFFF;
// What the link may copy into an answer buffer when any length is accepted.
inline constexpr uint32_t kAnyLengthAnswerBytes = 3100;
inline constexpr const char* kProcessPc = "PROCESS_PC";

// The result word: (group << 24 | function << 16 | error << 8 | link byte)
// when the error or the link byte is set, else the OR of the access reports.
uint32_t composeResult(const ExchangeId& id, uint8_t error, uint8_t linkByte, uint32_t status);

class Exchange {
 public:
  explicit Exchange(ExchangeId id) : id_(id), reporter_(id.sourceName) {}
  ~Exchange();
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // Allocates the request and the answer (either may be null: a wait
  // without request, a request without answer) and takes their sizes;
  // `extra` bytes follow each structure in its buffer.
  // False when anything could not be had: nothing may then be sent.
  bool allocate(const char* requestType, const char* answerType, uint32_t requestExtra = 0,
                uint32_t answerExtra = 0);

  // The header: length = request size + extra, processes and operation type
  // by name (resolved through msgdesc).
  void setHeader(const char* transmitter, const char* receiver, const char* operationType);
  // A body field from a number; swapped later with the header, in order.
  void set(const char* path, uint32_t number);
  // v_Command from a command name.
  void setCommand(const char* commandName);
  // Puts every field set so far into the phone's byte order.
  void swapRequest();

  // Sends the request; false (and the link byte kept) when the link refused.
  bool send(uint32_t timeoutMs);
  // Waits for the answer from `transmitter` to `receiver` with `operation`
  // (names; null = any) of `expectedLength` bytes (kAnyValue = any), that
  // arrived after the request was sent. False on a link failure.
  bool wait(uint32_t timeoutMs, uint16_t expectedLength, const char* transmitter,
            const char* receiver, const char* operation);
  bool waitValues(uint32_t timeoutMs, uint16_t expectedLength, uint16_t transmitter,
                  uint16_t receiver, uint16_t operation);

  // Swaps an answer field back to PC order and reads it into `*out`
  // (the field's low sizeof(T) bytes). Returns the access word. readAs
  // reads the answer buffer as another type (an older layout of a message).
  template <typename T>
  uint32_t read(const char* path, T* out) {
    return readAs(answerType_, path, out);
  }
  template <typename T>
  uint32_t readAs(const char* typeName, const char* path, T* out) {
    uint8_t value[64] = {};  // wider than any scalar field
    const uint32_t word = readRaw(typeName, path, value);
    if (word == 0 && out != nullptr) std::memcpy(out, value, sizeof(T));
    return word;
  }
  // The answer's operation type, swapped back and read.
  uint16_t answerOperationType();

  uint8_t* request() { return static_cast<uint8_t*>(request_.data); }
  uint8_t* answer() { return static_cast<uint8_t*>(answer_.data); }
  uint32_t requestSize() const { return request_.size; }
  uint32_t answerSize() const { return answer_.size; }
  uint32_t requestBytes() const { return request_.size + request_.extra; }
  uint32_t answerBytes() const { return answer_.size + answer_.extra; }
  const char* requestType() const { return requestType_; }
  const char* answerType() const { return answerType_; }

  uint16_t resolveProcess(const char* name) { return processValue(reporter_, name, __LINE__); }
  uint16_t resolveOperation(const char* name) {
    return operationTypeValue(reporter_, name, __LINE__);
  }

  // The first local error (or phone error byte) sticks.
  void setError(uint8_t error) {
    if (error_ == 0) error_ = error;
  }
  uint8_t error() const { return error_; }
  uint8_t linkByte() const { return linkByte_; }
  Reporter& reporter() { return reporter_; }
  uint32_t result() const { return composeResult(id_, error_, linkByte_, reporter_.status()); }

 private:
  uint32_t readRaw(const char* typeName, const char* path, uint8_t* value);
  // The structure from msgdesc, and the working buffer (a larger copy when
  // bytes follow the structure).
  struct Buffer {
    void* structure = nullptr;
    std::vector<uint8_t> withExtra;
    void* data = nullptr;
    uint32_t size = 0;
    uint32_t extra = 0;
  };
  bool allocateBuffer(const char* typeName, uint32_t extra, Buffer& buffer);

  ExchangeId id_;
  Reporter reporter_;
  const char* requestType_ = nullptr;
  const char* answerType_ = nullptr;
  Buffer request_;
  Buffer answer_;
  std::vector<const char*> setPaths_;
  st_hml_Time sentAt_{};
  uint8_t error_ = 0;
  uint8_t linkByte_ = 0;
};

// The common shape, described.
struct FieldSet {
  const char* path;
  uint32_t value;
};
struct FieldRead {
  const char* path;
  void* out;
  uint8_t width;  // bytes of *out: 1, 2 or 4
};

struct ExchangeSpec {
  ExchangeId id;
  const char* requestType;
  const char* receiver;  // process name
  const char* transmitter = kProcessPc;
  const char* operationType;      // header operation type name
  const char* command = nullptr;  // v_Command by name, or none
  std::initializer_list<FieldSet> fields = {};
  const char* answerType = nullptr;             // null: send only
  const char* answerOperation = nullptr;        // expected operation type name, null = any
  bool anyLength = false;                       // accept an answer of any length
  const char* errorField = "v_Error";           // the answer's 8-bit error, or null
  std::initializer_list<FieldRead> reads = {};  // read when the error is 0
};

uint32_t runExchange(const ExchangeSpec& plan, uint32_t timeoutMs);

// The loader's trace of an export: entry on construction, exit on
// destruction.
class TraceScope {
 public:
  explicit TraceScope(const char* exportName);
  ~TraceScope();
  template <typename... Triples>
  void parameters(int32_t count, Triples... triples) {
    if (DllTraceLogParamFn trace = Loader::traceParam()) trace(count, triples...);
  }
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;

 private:
  const char* name_;
};

}  // namespace zor::exchange
