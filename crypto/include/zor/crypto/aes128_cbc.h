#pragma once
// AES-128 in CBC mode without padding: the input must be whole 16-byte
// blocks, and the output is exactly as long as the input.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zor::crypto {

inline constexpr size_t kAesBlockBytes = 16;
using Aes128Key = std::array<uint8_t, 16>;
using AesIv = std::array<uint8_t, kAesBlockBytes>;

// Throw CryptoError when the input is not a whole number of blocks.
std::vector<uint8_t> aes128CbcEncrypt(const Aes128Key& key, const AesIv& iv,
                                      std::span<const uint8_t> plaintext);
std::vector<uint8_t> aes128CbcDecrypt(const Aes128Key& key, const AesIv& iv,
                                      std::span<const uint8_t> ciphertext);

}  // namespace zor::crypto
