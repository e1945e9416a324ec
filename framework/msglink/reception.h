#pragma once
// The receive path of one handle: bytes into the FIFO with a stamp per frame
// start, the overflow rule, and the matcher that hands stored frames to
// pending read requests.
#include <cstdint>

#include "context.h"

namespace zor::msglink {

// Stores a block the link driver delivered and runs the matcher after every
// frame it completes. Returns 1 while a frame is being received, else 0.
uint8_t receiveBlock(Context& context, const uint8_t* bytes, uint32_t count);

// Serves every active request that a stored frame fits, at most one frame a
// request. Takes the request, FIFO and frame list locks in that order.
void runMatcher(Context& context);

// Local time now, as frames are stamped.
st_hml_Time stampTimeNow();
// True when `time` is at or after `notBefore` (an all-zero notBefore fits any).
bool stampFits(const st_hml_Time& time, const st_hml_Time& notBefore);

// The callbacks handed to a link driver's Create: they find the handle by
// (driver module name, link id) and make it the driver thread's current one.
uint8_t hmlReceiveCallback(const char* driverModule, int32_t linkId, const uint8_t* bytes,
                           uint32_t count);
void hmlLinkEventCallback(const char* driverModule, int32_t linkId);

}  // namespace zor::msglink
