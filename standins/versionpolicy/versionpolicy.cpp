// The station's version policy: versions are written and shown as the tools
// do by default (a, b, c as 1, 1 and 2 bytes, d as 4 bytes, little-endian),
// but a phone matches an image only when all four numbers agree, where the
// tools alone look at d only.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "version_policy_abi.h"

namespace {

constexpr uint32_t kVersionBytes = 8;

bool parsePart(const char*& text, uint64_t max, char end, uint32_t& value) {
  uint64_t v = 0;
  const char* start = text;
  while (*text >= '0' && *text <= '9') {
    v = v * 10 + static_cast<uint64_t>(*text - '0');
    if (v > max) return false;
    ++text;
  }
  if (text == start || *text != end) return false;
  if (end != '\0') ++text;
  value = static_cast<uint32_t>(v);
  return true;
}

void release(ZorVersionPolicy*, int32_t) {}

// Two versions match only if their first eight bytes are identical, which means all four numbers
// agree. A null or short input counts as a mismatch, and any bytes past the eighth are ignored.
int32_t compare(ZorVersionPolicy*, const uint8_t* a, uint32_t aLength, const uint8_t* b,
                uint32_t bLength) {
  if (a == nullptr || b == nullptr || aLength < kVersionBytes || bLength < kVersionBytes) return 0;
  return std::memcmp(a, b, kVersionBytes) == 0 ? 1 : 0;
}

int32_t encode(ZorVersionPolicy*, const char* text, uint8_t* out, uint32_t* length) {
  // *length must have room for eight bytes on entry, and on success it is set to eight.
  if (text == nullptr || out == nullptr || length == nullptr || *length < kVersionBytes) return 0;
  uint32_t a = 0, b = 0, c = 0, d = 0;
  if (!parsePart(text, 0xFF, '.', a) || !parsePart(text, 0xFF, '.', b) ||
      !parsePart(text, 0xFFFF, '.', c) || !parsePart(text, 0xFFFFFFFF, '\0', d)) {
    return 0;
  }
  out[0] = static_cast<uint8_t>(a);
  out[1] = static_cast<uint8_t>(b);
  // c is stored low byte first: for 300, out[2] is 0x2C and out[3] is 0x01. d follows in the same
  // little-endian order.
  out[2] = static_cast<uint8_t>(c);
  out[3] = static_cast<uint8_t>(c >> 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(d >> (8 * i));
  *length = kVersionBytes;
  return 1;
}

int32_t decode(ZorVersionPolicy*, const uint8_t* bytes, uint32_t byteCount, char* text,
               uint32_t* length) {
  if (bytes == nullptr || text == nullptr || length == nullptr || *length == 0 ||
      byteCount < kVersionBytes) {
    return 0;
  }
  unsigned c = bytes[2] | bytes[3] << 8;
  unsigned long d =
      bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<unsigned long>(bytes[7]) << 24;
  // A result that does not fit *length, terminator included, counts as a failure. On success
  // *length becomes the character count without the terminator.
  int n = std::snprintf(text, *length, "%u.%u.%u.%lu", bytes[0], bytes[1], c, d);
  if (n < 0 || static_cast<uint32_t>(n) >= *length) return 0;
  *length = static_cast<uint32_t>(n);
  return 1;
}

// The entries are release, compare, encode and decode, in that order. The single static policy
// holds no resources, so release does nothing.
const ZorVersionPolicyOps kOps = {release, compare, encode, decode};
ZorVersionPolicy policy = {&kOps};

}  // namespace

extern "C" __attribute__((visibility("default"))) ZorVersionPolicy* Getversionpolicy(void) {
  return &policy;
}
