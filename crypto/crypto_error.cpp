/*
 * Turns the oldest OpenSSL error in the thread's queue into CryptoError text and empties the queue
 * before throwing.
 */
#include "zor/crypto/crypto_error.h"

#include <openssl/err.h>

namespace zor::crypto::detail {

void throwLibraryError(const std::string& what) {
  std::string text = what;
  unsigned long code = ERR_get_error();
  // A failure that queued nothing leaves the caller's text on its own.
  if (code != 0) {
    char reason[256];
    ERR_error_string_n(code, reason, sizeof reason);
    text.append(": ").append(reason);
  }
  ERR_clear_error();
  throw CryptoError(text);
}

}  // namespace zor::crypto::detail
