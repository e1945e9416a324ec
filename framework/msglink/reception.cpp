#include "reception.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "zor/framework/module_frame.h"
#include "zor/platform/system.h"

namespace zor::msglink {

namespace {

uint64_t timeKey(const st_hml_Time& t) {
  uint64_t key = t.wYear;
  key = key * 13 + t.wMonth;
  key = key * 32 + t.wDay;
  key = key * 24 + t.wHour;
  key = key * 60 + t.wMinute;
  key = key * 60 + t.wSecond;
  return key * 1000 + t.wMilliseconds;
}

// The FIFO is full: hand it to pf_FifoFull or keep it in "FifoFull.txt", then
// start empty. A frame in progress is lost with it. Called with the FIFO lock.
void handleOverflow(Context& context) {
  const uint32_t held = context.writePosition;
  if (context.config.pf_FifoFull != nullptr) {
    context.config.pf_FifoFull(held, context.writePosition);
  } else if (std::FILE* file = std::fopen("FifoFull.txt", "a+b")) {
    std::fwrite(context.fifo.data(), 1, held, file);
    std::fclose(file);
  }
  {
    std::lock_guard frames(context.frameListLock);
    context.stamps.clear();
  }
  context.writePosition = 0;
  std::fill(context.fifo.begin(), context.fifo.end(), uint8_t{0});
  context.tracker.reset();
}

void callFlowControl(const Context& context) {
  if (context.config.v_RxFlowControl == 0) return;
  if (auto fn = zor::framework::bindModuleMethod<LinkFlowControlFn>(context.driverName,
                                                                    "RxFrameFlowControl"))
    fn(context.linkId.load());
}

// Stores bytes until one completes a frame; returns how many it took and sets
// *completed when the last of them ended a frame.
uint32_t storeUntilFrameEnds(Context& context, const uint8_t* bytes, uint32_t count,
                             bool* completed) {
  std::lock_guard fifo(context.fifoLock);
  *completed = false;
  uint32_t taken = 0;
  while (taken < count) {
    const uint8_t byte = bytes[taken++];
    if (context.writePosition >= kFifoBytes) {
      handleOverflow(context);
      continue;  // the byte is lost with the rest
    }
    const uint32_t position = context.writePosition;
    context.fifo[position] = byte;
    ++context.writePosition;
    switch (context.tracker.feed(byte)) {
      case FrameTracker::Event::FrameStarted: {
        std::lock_guard frames(context.frameListLock);
        if (context.stamps.size() >= kMaxFrameStamps) {
          // No room to remember another frame: as full as a full FIFO.
          handleOverflow(context);
          break;
        }
        context.stamps.push_back(FrameStamp{position, stampTimeNow()});
        break;
      }
      case FrameTracker::Event::FrameLengthKnown:
        callFlowControl(context);
        break;
      case FrameTracker::Event::FrameComplete:
        callFlowControl(context);
        *completed = true;
        return taken;
      case FrameTracker::Event::None:
        break;
    }
  }
  return taken;
}

// The 12 header bytes at `position` in matching order (lengths in host
// order); bytes past the FIFO's end read as 0.
std::array<uint8_t, kPatternBytes> headerAt(const Context& context, uint32_t position) {
  std::array<uint8_t, kPatternBytes> header{};
  const uint32_t available = std::min<uint32_t>(kPatternBytes, kFifoBytes - position);
  std::memcpy(header.data(), context.fifo.data() + position, available);
  if (context.config.v_BigEndian == 1) {
    std::swap(header[2], header[3]);
    std::swap(header[4], header[5]);
  }
  return header;
}

bool headerFits(const std::array<uint8_t, kPatternBytes>& header, const Request& request) {
  for (size_t i = 0; i < kPatternBytes; ++i) {
    const uint8_t pattern = i < request.buffer.size() ? request.buffer[i] : 0;
    if ((header[i] & request.mask[i]) != pattern) return false;
  }
  return true;
}

// Gives `request` the first stored frame that fits it. Called with the three locks.
bool serve(Context& context, Request& request) {
  // A frame can only be taken where a stamp marks its start, so walking the
  // stamps (in FIFO order) visits exactly the positions a byte-by-byte scan
  // could take, without reading the noise between frames.
  for (size_t i = 0; i < context.stamps.size(); ++i) {
    const uint32_t position = context.stamps[i].position;
    if (position >= context.writePosition) break;
    if (!headerFits(headerAt(context, position), request)) continue;
    if (!stampFits(context.stamps[i].time, request.notBefore)) continue;
    if (kFifoBytes - position < kFrameHeaderBytes) continue;
    const uint32_t length =
        readLength(context.fifo.data() + position + 2, context.config.v_BigEndian == 1) +
        static_cast<uint32_t>(kFrameOverheadBytes);
    if (length > request.size) continue;                      // too big for the request's buffer
    if (position + length > context.writePosition) continue;  // not complete yet

    std::memcpy(request.buffer.data(), context.fifo.data() + position, length);
    request.frameLength = length;
    const uint32_t end = position + length;
    std::memmove(context.fifo.data() + position, context.fifo.data() + end,
                 context.writePosition - end);
    context.writePosition -= length;
    std::fill(context.fifo.begin() + context.writePosition,
              context.fifo.begin() + context.writePosition + length, kVacatedByte);
    context.stamps.erase(context.stamps.begin() + static_cast<std::ptrdiff_t>(i));
    for (size_t later = i; later < context.stamps.size(); ++later)
      context.stamps[later].position -= length;
    return true;
  }
  return false;
}

}  // namespace

st_hml_Time stampTimeNow() {
  const platform::CalendarTime now = platform::localTime();
  return st_hml_Time{static_cast<uint16_t>(now.year),    static_cast<uint16_t>(now.month),
                     static_cast<uint16_t>(now.weekday), static_cast<uint16_t>(now.day),
                     static_cast<uint16_t>(now.hour),    static_cast<uint16_t>(now.minute),
                     static_cast<uint16_t>(now.second),  static_cast<uint16_t>(now.millisecond)};
}

bool stampFits(const st_hml_Time& time, const st_hml_Time& notBefore) {
  const st_hml_Time zero{};
  if (std::memcmp(&notBefore, &zero, sizeof zero) == 0) return true;
  return timeKey(time) >= timeKey(notBefore);
}

uint8_t receiveBlock(Context& context, const uint8_t* bytes, uint32_t count) {
  HmlSpyFn spy = nullptr;
  {
    std::lock_guard fifo(context.fifoLock);
    spy = context.config.pf_RxSpy;
  }
  if (spy != nullptr) spy(bytes, count);
  uint32_t done = 0;
  while (done < count) {
    bool completed = false;
    done += storeUntilFrameEnds(context, bytes + done, count - done, &completed);
    if (completed) runMatcher(context);
  }
  std::lock_guard fifo(context.fifoLock);
  return context.tracker.inFrame() ? 1 : 0;
}

void runMatcher(Context& context) {
  std::lock_guard requests(context.requestLock);
  std::lock_guard fifo(context.fifoLock);
  std::lock_guard frames(context.frameListLock);
  for (auto& slot : context.requests) {
    if (!slot || !slot->active) continue;
    if (!serve(context, *slot)) continue;
    slot->active = false;
    if (slot->event) {
      slot->event->set();
    } else if (slot->callback != nullptr) {
      slot->callback(slot->buffer.data(), slot->frameLength);
      slot.reset();
    }
  }
}

}  // namespace zor::msglink
