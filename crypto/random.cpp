/*
 * Fills a span of any size from OpenSSL's RAND_bytes in pieces of at most INT_MAX bytes, because
 * the library takes its length as an int.
 */
#include "zor/crypto/random.h"

#include <openssl/rand.h>

#include <algorithm>
#include <climits>

#include "zor/crypto/crypto_error.h"

namespace zor::crypto {

void randomBytes(std::span<uint8_t> out) {
  while (!out.empty()) {
    size_t piece = std::min<size_t>(out.size(), INT_MAX);
    if (RAND_bytes(out.data(), static_cast<int>(piece)) != 1) {
      detail::throwLibraryError("random bytes not available");
    }
    out = out.subspan(piece);
  }
}

}  // namespace zor::crypto
