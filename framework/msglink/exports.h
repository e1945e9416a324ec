#pragma once
// The module's own exports, for the parts of the module that call one
// another through them (as any other caller would).
#include "zor/framework/msglink.h"

extern "C" {
uint32_t HML0_1ReadFrame(uint32_t timeoutMs, uint8_t* destination, uint16_t messageLength,
                         uint16_t transmitter, uint16_t receiver, uint16_t operationType);
st_hml_PublicContext* HML3_2GetConfig(void);
uint32_t HML3_3SetConfig(st_hml_PublicContext config);
uint32_t HML3_0Open(void);
uint32_t HML3_5TLSFree(void);
}
