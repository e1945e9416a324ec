/*
 * Wraps OpenSSL big numbers and EVP keys for RSA. Spans become BIGNUMs through fromBytes and go
 * back to big-endian bytes through toBytes or keyParameter. Every library object is held by a
 * unique_ptr with its own deleter, so a throw from detail::throwLibraryError frees everything made
 * so far. Key generation extracts n, e and d from the generated key, and d goes into wiping
 * memory.
 */
#include "zor/crypto/rsa.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <memory>

#include "zor/crypto/crypto_error.h"

namespace zor::crypto {
namespace {

// BN_clear_free zeroes a number before freeing it, so exponents and the private exponent d do not
// stay behind in freed memory.
struct BnFree {
  void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
struct BnCtxFree {
  void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// BN_bin2bn reads big-endian bytes and ignores leading zeros, so {00,01} and {01} give the same
// number. An empty span gives zero.
Bn fromBytes(std::span<const uint8_t> bytes) {
  Bn bn(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
  if (!bn) detail::throwLibraryError("big number cannot be made");
  return bn;
}

BigEndian toBytes(const BIGNUM* bn) {
  // BN_num_bytes is 0 for zero, so the width is raised to 1 and zero comes out as one zero byte,
  // as the header's format requires.
  BigEndian bytes(static_cast<size_t>(std::max(BN_num_bytes(bn), 1)), 0);
  if (BN_num_bytes(bn) > 0) BN_bn2bin(bn, bytes.data());
  return bytes;
}

// A parameter of `key` as big-endian bytes in a buffer of type `Bytes`; the
// library's copy is wiped when it is freed.
template <typename Bytes>
Bytes keyParameter(const EVP_PKEY* key, const char* name) {
  // EVP_PKEY_get_bn_param allocates a new BIGNUM for the caller. Wrapping it in Bn makes sure it
  // is cleared and freed.
  BIGNUM* raw = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &raw) != 1) {
    detail::throwLibraryError(std::string("RSA key has no parameter ") + name);
  }
  Bn value(raw);
  Bytes bytes(static_cast<size_t>(std::max(BN_num_bytes(value.get()), 1)), 0);
  if (BN_num_bytes(value.get()) > 0) BN_bn2bin(value.get(), bytes.data());
  return bytes;
}

}  // namespace

RsaKeyPair generateRsaKey(int bits, uint32_t publicExponent) {
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> context(
      EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  Bn exponent(BN_new());
  // All setup failures share one error. The checks short-circuit, so no later step runs on a null
  // context or exponent.
  if (!context || !exponent || BN_set_word(exponent.get(), publicExponent) != 1 ||
      EVP_PKEY_keygen_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), bits) != 1 ||
      EVP_PKEY_CTX_set1_rsa_keygen_pubexp(context.get(), exponent.get()) != 1) {
    detail::throwLibraryError("RSA key generation cannot be set up");
  }
  EVP_PKEY* raw = nullptr;
  if (EVP_PKEY_generate(context.get(), &raw) != 1) {
    detail::throwLibraryError("RSA key generation failed");
  }
  std::unique_ptr<EVP_PKEY, PkeyFree> key(raw);
  // Only d goes into SecretBytes. The modulus and the public exponent are public and use plain
  // vectors.
  return RsaKeyPair{keyParameter<BigEndian>(key.get(), OSSL_PKEY_PARAM_RSA_N),
                    keyParameter<BigEndian>(key.get(), OSSL_PKEY_PARAM_RSA_E),
                    keyParameter<SecretBytes>(key.get(), OSSL_PKEY_PARAM_RSA_D)};
}

BigEndian modularPower(std::span<const uint8_t> base, std::span<const uint8_t> exponent,
                       std::span<const uint8_t> modulus) {
  Bn b = fromBytes(base);
  Bn e = fromBytes(exponent);
  Bn m = fromBytes(modulus);
  // The zero-modulus case throws its own message instead of reaching BN_mod_exp, so no library
  // error text is involved.
  if (BN_is_zero(m.get())) throw CryptoError("modular power with a zero modulus");
  std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_new());
  Bn result(BN_new());
  if (!ctx || !result || BN_mod_exp(result.get(), b.get(), e.get(), m.get(), ctx.get()) != 1) {
    detail::throwLibraryError("modular power failed");
  }
  return toBytes(result.get());
}

void toLittleEndian(std::span<const uint8_t> value, std::span<uint8_t> out) {
  // Leading zero bytes are skipped, so they do not count against the width. For example,
  // {00,01,02} needs only 2 bytes.
  auto first = std::find_if(value.begin(), value.end(), [](uint8_t b) { return b != 0; });
  size_t significant = static_cast<size_t>(value.end() - first);
  if (significant > out.size()) throw CryptoError("number wider than its field");
  // The field is cleared first, so every byte above the significant ones is zero. For example,
  // {01,02} at width 4 gives {02,01,00,00}.
  std::fill(out.begin(), out.end(), 0);
  std::reverse_copy(first, value.end(), out.begin());
}

// Delegates to the span overload on a zeroed vector of `width` bytes.
std::vector<uint8_t> toLittleEndian(std::span<const uint8_t> value, size_t width) {
  std::vector<uint8_t> out(width, 0);
  toLittleEndian(value, std::span<uint8_t>(out));
  return out;
}

}  // namespace zor::crypto
