#pragma once
// RSA key generation and modular exponentiation on big-endian magnitudes
// (most significant byte first, no sign, no leading zero bytes except for the
// value 0, which is one zero byte).
#include <cstdint>
#include <span>
#include <vector>

#include "zor/crypto/secret_bytes.h"

namespace zor::crypto {

using BigEndian = std::vector<uint8_t>;

struct RsaKeyPair {
  BigEndian modulus;            // n
  BigEndian publicExponent;     // e
  SecretBytes privateExponent;  // d, wiped when it goes away
};

// A fresh key pair of `bits` bits with the given public exponent, from the
// library's strong random generator. Throws CryptoError.
RsaKeyPair generateRsaKey(int bits, uint32_t publicExponent);

// base^exponent mod modulus. Throws CryptoError for a zero modulus.
BigEndian modularPower(std::span<const uint8_t> base, std::span<const uint8_t> exponent,
                       std::span<const uint8_t> modulus);

// `value` as exactly `width` bytes, least significant first. Throws
// CryptoError when it needs more than `width` bytes.
std::vector<uint8_t> toLittleEndian(std::span<const uint8_t> value, size_t width);
// The same into `out`, which gives the width: for secrets, whose buffer the
// caller chooses.
void toLittleEndian(std::span<const uint8_t> value, std::span<uint8_t> out);

}  // namespace zor::crypto
