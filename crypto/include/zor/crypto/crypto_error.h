#pragma once
// The one error of the crypto facade: a primitive that failed, with the text
// of what the library reported.
#include <stdexcept>
#include <string>

namespace zor::crypto {

class CryptoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace detail {
// Throws CryptoError with `what` and the library's queued error text, which
// it empties so the next failure starts afresh.
[[noreturn]] void throwLibraryError(const std::string& what);
}  // namespace detail

}  // namespace zor::crypto
