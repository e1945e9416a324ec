#pragma once
// The interface every link driver module ("seriallink", "usbpipe") exports
// under exactly these names, as the message link binds it through the loader.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Every block of received bytes. Returns 1 while a frame is being received,
// 0 between frames; what a driver does with it is its own affair.
typedef uint8_t (*HmlReceiveFn)(const char* driverModule, int32_t linkId, const uint8_t* bytes,
                                uint32_t count);
// A link event (the line went away, the phone re-appeared ...).
typedef void (*HmlLinkEventCallbackFn)(const char* driverModule, int32_t linkId);

// Handed to Create. `serialValue` is 1000 for the serial link driver, 0 for
// the USB link driver.
typedef struct st_hml_LinkCallbacks {
  HmlReceiveFn pf_Receive;
  void* p_Reserved1;
  void* p_Reserved2;
  HmlLinkEventCallbackFn pf_LinkEvent;
  uint32_t v_SerialValue;
} st_hml_LinkCallbacks;

typedef uint32_t (*LinkGetPublicContextSizeFn)(void);
typedef uint32_t (*LinkCreateFn)(const char* portName, int32_t* linkId,
                                 const st_hml_LinkCallbacks* callbacks);
typedef uint32_t (*LinkDestroyFn)(int32_t linkId);
typedef uint32_t (*LinkGetConfigFn)(int32_t linkId, void* publicContext);
typedef uint32_t (*LinkSetConfigFn)(int32_t linkId, void* publicContext);
typedef uint32_t (*LinkSendBufferFn)(int32_t linkId, double timeoutMs, const uint8_t* bytes,
                                     uint32_t count);
typedef uint32_t (*LinkIOCtlFn)(int32_t linkId, uint32_t a, uint32_t b);
// SetCustomerMode, SetVYRMode, SetVYRFlowCtrlMode, SetVYRBaseBandMode,
// SetVYRShortCutMode, SetTracerMode, SetLTTMode.
typedef uint32_t (*LinkSetModeFn)(int32_t linkId);
typedef uint32_t (*LinkSetFreeModeFn)(int32_t linkId, uint8_t param1, uint8_t param2);
typedef uint32_t (*LinkFlowControlFn)(int32_t linkId);

#ifdef __cplusplus
}  // extern "C"
#endif
