#pragma once
// The C interface of usbpipe.so, the USB link driver of the message link.
// The phone's test port ("\Device\psdfvyr...") or tracer port
// ("\Device\psdftrce...") is found in the serial device map, opened, read on a
// thread of its own and followed as the phone comes and goes (the map file is
// watched). The phone's USB personality is switched per link mode through
// Linkswitch.so.
#include <stdint.h>

#include "zor/framework/link_driver.h"

extern "C" {

// The driver hands every block it receives to the callback block's
// pf_Receive and keeps what it returns (1 while a frame is being received);
// pf_LinkEvent is called when the phone arrives again. The two reserved
// entries and the fifth value are not used by this driver.

// Result codes: 0x01GGFFCC (01 usbpipe, group, function, cause).
enum {
  kUsbPipeNoFreeLink = 0x01030001,
  kUsbPipeDestroyInvalidLink = 0x01030104,
  kUsbPipeHandleNotClosed = 0x01030106,
  kUsbPipeGetConfigInvalidLink = 0x01030204,
  kUsbPipeSetConfigInvalidLink = 0x01030304,
  kUsbPipeGetDefaultConfigInvalidLink = 0x01030504,
  kUsbPipeSendInvalid = 0x01010204,
  kUsbPipeWriteFailed = 0x01010002,
  kUsbPipeNoEvent = 0x01010007,
  kUsbPipeWaitFailed = 0x01010008,
  kUsbPipeShortWrite = 0x0101000A,
  kUsbPipeTimeout = 0x010100C1,
  kUsbPipeRegistryDriverFailed = 9,
  // Mode exports on an invalid link, or-ed with the link id's low byte.
  kUsbPipeSetCustomerModeInvalidLink = 0x01030B04,
  kUsbPipeSetVYRModeInvalidLink = 0x01030C04,
  kUsbPipeSetVYRFlowCtrlModeInvalidLink = 0x01030D04,
  kUsbPipeSetVYRBaseBandModeInvalidLink = 0x01030E04,
  kUsbPipeSetVYRShortCutModeInvalidLink = 0x01030F04,
  kUsbPipeSetTracerModeInvalidLink = 0x01031004,
  kUsbPipeSetFreeModeInvalidLink = 0x01031204,
};

enum { kUsbPipeLinkCount = 254 };

uint32_t GetPublicContextSize(void);
// `portName` is not used: the driver finds the phone's port itself.
uint32_t Create(const char* portName, int32_t* linkId, const st_hml_LinkCallbacks* callbacks);
uint32_t Destroy(int32_t linkId);
// The public context is one byte: the link's mode.
uint32_t GetConfig(int32_t linkId, void* publicContext);
uint32_t GetDefaultConfig(int32_t linkId, void* publicContext);
uint32_t SetConfig(int32_t linkId, void* publicContext);
uint32_t SendBuffer(int32_t linkId, double timeoutMs, const uint8_t* bytes, uint32_t count);
uint32_t IOCtl(int32_t linkId, uint32_t first, uint32_t second);
uint32_t TxFrameFlowControl(int32_t linkId);
void RxFrameFlowControl(int32_t linkId);

// Modes 0 to 7; each returns 0 or kUsbPipeRegistryDriverFailed.
uint32_t SetCustomerMode(int32_t linkId);
uint32_t SetVYRMode(int32_t linkId);
uint32_t SetVYRFlowCtrlMode(int32_t linkId);
uint32_t SetVYRBaseBandMode(int32_t linkId);
uint32_t SetVYRShortCutMode(int32_t linkId);
uint32_t SetTracerMode(int32_t linkId);
uint32_t SetLTTMode(int32_t linkId);
uint32_t SetFreeMode(int32_t linkId, uint8_t ignored, uint8_t parameter);

}  // extern "C"
