#pragma once
// The C interface of msglink.so: framed messages between the PC and a phone
// over one link per handle. Hosts and test modules bind these exports through
// the loader under the module name "msglink"; the typedefs below are the
// exact signatures as built.
//
// Ownership: buffers handed to the message link stay the caller's; the port
// list entries that HML4_5GetComPortList fills are allocated with malloc by
// the message link and belong to the caller (free them with free()); the
// pointer HML3_2GetConfig returns points into the library's own block.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Called with the number of bytes held and the write position when a
// handle's receive FIFO overflows.
typedef void (*HmlFifoFullFn)(uint32_t bytesHeld, uint32_t writePosition);
// Called without arguments on a thread of its own after a link event.
typedef void (*HmlLinkEventFn)(void);
// Sees every block received (pf_RxSpy) or about to be sent (pf_TxSpy).
typedef int32_t (*HmlSpyFn)(const uint8_t* bytes, uint32_t count);

// The link configuration. Field order and widths are those of the link
// protocol; pointer and function fields are pointer-sized.
typedef struct st_hml_PublicContext {
  HmlLinkEventFn pf_LinkEvent;
  HmlFifoFullFn pf_FifoFull;
  void* p_LinkContext;  // the link driver's public context block
  HmlSpyFn pf_RxSpy;
  HmlSpyFn pf_TxSpy;
  uint32_t v_Mode;      // 0-7, see the driver's mode exports
  uint32_t v_LinkType;  // 0 "seriallink", 1 "usbpipe"
  uint8_t v_BigEndian;  // 1: frame lengths most significant byte first
  uint8_t v_LinkState;  // 3 once the driver reported a link event
  uint8_t v_TxTimeFactor;
  uint8_t v_RxTimeFactor;
  char a_PortName[8];  // zero-terminated, e.g. "COM5"
  uint8_t v_FreeParam1;
  uint8_t v_FreeParam2;
  uint8_t v_StartByte;  // 0xAA
  uint8_t v_TypeByte;   // 0x83
  uint8_t v_TypeMask;   // 0xFF
  uint8_t v_WholeFrame;
  uint8_t v_RxFlowControl;
  uint8_t v_TxFlowControl;
} st_hml_PublicContext;

// A port name passed by value.
typedef struct st_hml_PortName {
  char name[8];
} st_hml_PortName;

// One entry of HML4_5GetComPortList.
typedef struct st_hml_ComPortEntry {
  char a_Name[8];
  uint32_t v_Type;  // 0 serial port, 1 USB
} st_hml_ComPortEntry;

// HML4_5GetComPortList never fills more entries than this.
#define HML_MAX_COM_PORT_ENTRIES 256

// Local time as a calendar record; used for frame stamps and the not-before
// time of a read. All zero = any time.
typedef struct st_hml_Time {
  uint16_t wYear;
  uint16_t wMonth;
  uint16_t wDayOfWeek;
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
} st_hml_Time;

// Completion of an asynchronous read: the frame and its length. The buffer is
// released when the callback returns.
typedef void (*HmlReadDoneFn)(uint8_t* frame, uint32_t length);

// Plain result codes.
#define HML_OK 0u
#define HML_NO_MEMORY 1u
#define HML_SEND_REFUSED 3u
#define HML_WAIT_ABANDONED 11u
#define HML_CHECKSUM_ERROR 14u
#define HML_EXTRACTION_PRESENT 16u
#define HML_EXTRACTION_ABSENT 17u
#define HML_TIMEOUT 192u
// Causes of composite codes 0x02GGFFCC.
#define HML_CAUSE_NO_RESOURCE 0x01u
#define HML_CAUSE_DRIVER 0x03u
#define HML_CAUSE_INVALID_HANDLE 0x04u
#define HML_CAUSE_ALREADY_OPEN 0x05u
#define HML_CAUSE_NO_EVENT 0x07u
#define HML_CAUSE_PORT_TAKEN 0x0Du
// "Any" for the selector values of reads and extractions.
#define HML_ANY 0xFFFFu

// Exports.
typedef uint32_t (*HML3_6OpenComPortFn)(st_hml_PortName port, uint32_t linkType, uint32_t mode);
typedef uint32_t (*HML3_0OpenFn)(void);
typedef uint32_t (*HML3_1CloseFn)(void);
typedef st_hml_PublicContext* (*HML3_2GetConfigFn)(void);
typedef uint32_t (*HML3_3SetConfigFn)(st_hml_PublicContext config);
typedef uint32_t (*HML3_4TLSAllocateFn)(void);
typedef uint32_t (*HML3_5TLSFreeFn)(void);
typedef int32_t (*HML3_8GetCurrentHMLHandleFn)(void);
typedef uint32_t (*HML3_9SetHMLHandleFn)(int32_t handle);
typedef uint32_t (*HML3_10FreeHMLHandleFn)(void);
typedef uint32_t (*HML4_2GetTlsSlotFn)(void);
typedef uint32_t (*HML4_5GetComPortListFn)(st_hml_ComPortEntry** entries);
typedef uint32_t (*HML1_0SendBufferFn)(uint32_t timeoutMs, const uint8_t* bytes, uint32_t count);
typedef uint32_t (*HML1_1SendFrameFn)(uint32_t timeoutMs, const uint8_t* message, uint16_t length);
typedef uint32_t (*HML2_0IOCtlFn)(uint32_t a, uint32_t b);
typedef uint32_t (*HML0_0ReadBufferFn)(uint32_t timeoutMs, uint8_t* buffer, const uint8_t* mask,
                                       uint32_t size, HmlReadDoneFn done,
                                       const st_hml_Time* notBefore);
typedef uint32_t (*HML0_11ReadFrameFn)(uint32_t timeoutMs, uint8_t* destination,
                                       uint16_t messageLength, uint16_t transmitter,
                                       uint16_t receiver, uint16_t operationType,
                                       const st_hml_Time* notBefore);
typedef uint32_t (*HML0_1ReadFrameFn)(uint32_t timeoutMs, uint8_t* destination,
                                      uint16_t messageLength, uint16_t transmitter,
                                      uint16_t receiver, uint16_t operationType);
typedef uint32_t (*HML6_0ExtractMsgFn)(uint16_t messageLength, uint16_t transmitter,
                                       uint16_t receiver, uint16_t operationType,
                                       const char* logPath);
typedef uint32_t (*HML6_3StopExtractionOfFn)(uint16_t messageLength, uint16_t transmitter,
                                             uint16_t receiver, uint16_t operationType);
typedef uint32_t (*HML6_4StopExtractionFn)(void);
typedef uint32_t (*HML7_00StartSpyFn)(uint8_t mode, const char* logPath);
typedef int32_t (*HML7_01DiplayRxFrameFn)(const uint8_t* bytes, uint32_t count);
typedef int32_t (*HML7_02DiplayTxFrameFn)(const uint8_t* bytes, uint32_t count);
typedef void (*HML7_06StopSpyFn)(uint32_t ignored);

#ifdef __cplusplus
}  // extern "C"
#endif

#ifdef __cplusplus
#include <cstring>
#include <string_view>

// The port name field for HML3_6OpenComPort: the name's first 7 characters,
// zero-filled, as the message link keeps at most 7 and a terminator.
inline st_hml_PortName hmlPortName(std::string_view name) {
  st_hml_PortName port{};
  std::memcpy(port.name, name.data(),
              name.size() < sizeof port.name ? name.size() : sizeof port.name - 1);
  return port;
}
#endif
