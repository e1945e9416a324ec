#pragma once
// The C interface of Linkswitch.so, the USB registry driver that selects the
// phone's USB personality. usbpipe.so loads it and binds these names.
//
// Results are 0 for success; after a failure RegDrvGetErrorMsg tells why.
// The configuration value selects the personality family (1 none, 2 the
// tracer port, 3 the test port); a vendor-data byte per port entry (0 the
// test port, 1 the tracer port) has bit 7 set while that entry is selected
// and the scenario in its low 7 bits.
#include <stdint.h>

extern "C" {

typedef uint32_t (*RegDrvInitializeFn)(void);
typedef uint32_t (*RegDrvOpenFn)(uint32_t session, uint32_t windowThreadId, uint32_t firstInstance);
typedef uint32_t (*RegDrvGetUsbConfigFn)(uint32_t session, uint32_t* configuration);
typedef uint32_t (*RegDrvSetUsbConfigFn)(uint32_t session, uint32_t configuration);
typedef const char* (*RegDrvGetErrorMsgFn)(uint32_t session);
typedef void (*RegDrvUnInitializeFn)(uint32_t session);
typedef void (*RegDrvCloseFn)(uint32_t session);
typedef uint32_t (*RegDrvGetVendorDataFn)(uint32_t session, uint8_t index, uint8_t* flags);
typedef uint32_t (*RegDrvSetVendorDataFn)(uint32_t session, uint8_t index, uint8_t flags);
typedef uint32_t (*RegDrvSetVendorScenarioFn)(uint32_t session, uint8_t scenario);
typedef uint32_t (*RegDrvGetVendorScenarioFn)(uint32_t session, uint8_t* scenario);
typedef uint32_t (*RegDrvGetDriverVersionFn)(uint32_t session, uint32_t* version);
typedef uint32_t (*RegDrvGetDllVersionFn)(uint32_t* version);

}  // extern "C"
