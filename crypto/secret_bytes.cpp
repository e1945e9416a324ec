/*
 * Wipes memory through OPENSSL_cleanse and skips null pointers and zero sizes.
 */
#include "zor/crypto/secret_bytes.h"

#include <openssl/crypto.h>

namespace zor::crypto {

void wipeMemory(void* data, size_t size) {
  if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

}  // namespace zor::crypto
