/* The interface of the optional version policy library "versionpolicy.so",
 * a station's own rules for hardware version bytes. Plain C so that a
 * library built with any compiler can provide it.
 *
 * The library exports `Getversionpolicy`, which takes no arguments and
 * returns a codec object or NULL. The object starts with a pointer to its
 * table of four operations, in this order:
 *   release(self, 1)  - called once when the program ends, before the library
 *                       is unloaded; the object is not used afterwards.
 *   compare(self, a, aLength, b, bLength)
 *                     - non-zero when the two encoded versions match.
 *   encode(self, text, out, length)
 *                     - text: zero-terminated; *length: on entry the capacity
 *                       of out, on return the bytes written. Non-zero on
 *                       success.
 *   decode(self, bytes, byteCount, text, length)
 *                     - *length: on entry the capacity of text including the
 *                       terminating zero, on return the characters written
 *                       without it. Non-zero on success.
 * The program calls the operations from one thread at a time.
 */
#ifndef ZOR_IMAGE_VERSION_POLICY_ABI_H
#define ZOR_IMAGE_VERSION_POLICY_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZorVersionPolicy ZorVersionPolicy;

typedef struct ZorVersionPolicyOps {
  void (*release)(ZorVersionPolicy* self, int32_t flag);
  int32_t (*compare)(ZorVersionPolicy* self, const uint8_t* a, uint32_t aLength, const uint8_t* b,
                     uint32_t bLength);
  int32_t (*encode)(ZorVersionPolicy* self, const char* text, uint8_t* out, uint32_t* length);
  int32_t (*decode)(ZorVersionPolicy* self, const uint8_t* bytes, uint32_t byteCount, char* text,
                    uint32_t* length);
} ZorVersionPolicyOps;

struct ZorVersionPolicy {
  const ZorVersionPolicyOps* ops;
};

typedef ZorVersionPolicy* (*ZorGetVersionPolicyFn)(void);

#define ZOR_VERSION_POLICY_LIBRARY "versionpolicy.so"
#define ZOR_VERSION_POLICY_EXPORT "Getversionpolicy"

#ifdef __cplusplus
}
#endif

#endif
