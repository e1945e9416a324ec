/*
 * Computes SHA-1 over an OpenSSL EVP digest context hidden in State. update feeds bytes, finish
 * finalises and then reinitialises the same context for the next digest, and of does both once.
 */
#include "zor/crypto/sha1.h"

#include <openssl/evp.h>

#include "zor/crypto/crypto_error.h"

namespace zor::crypto {

struct Sha1::State {
  EVP_MD_CTX* context = nullptr;
  // If the constructor throws after State exists, unique_ptr still destroys State, so the context
  // is freed.
  ~State() { EVP_MD_CTX_free(context); }
};

Sha1::Sha1() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  if (state_->context == nullptr || EVP_DigestInit_ex(state_->context, EVP_sha1(), nullptr) != 1) {
    detail::throwLibraryError("SHA-1 cannot be started");
  }
}

Sha1::~Sha1() = default;

void Sha1::update(std::span<const uint8_t> bytes) {
  // An empty span returns before any library call.
  if (bytes.empty()) return;
  if (EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1) {
    detail::throwLibraryError("SHA-1 update failed");
  }
}

Sha1Digest Sha1::finish() {
  Sha1Digest digest{};
  unsigned int length = 0;
  // A wrong digest length or a failed reinitialisation is reported as a failure. A successful
  // finish always leaves the object ready for a new digest.
  if (EVP_DigestFinal_ex(state_->context, digest.data(), &length) != 1 || length != digest.size() ||
      EVP_DigestInit_ex(state_->context, EVP_sha1(), nullptr) != 1) {
    detail::throwLibraryError("SHA-1 finish failed");
  }
  return digest;
}

Sha1Digest Sha1::of(std::span<const uint8_t> bytes) {
  Sha1 sha;
  sha.update(bytes);
  return sha.finish();
}

}  // namespace zor::crypto
