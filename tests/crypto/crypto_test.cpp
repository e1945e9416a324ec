/*
 * Runs known-answer and round-trip tests for the crypto helpers: SHA-1 in one piece and in pieces,
 * AES-128 CBC, modular power, fixed-width little-endian output and RSA key generation. It also
 * covers the wiping allocator behind SecretBytes and the random byte source. The hex and ascii
 * helpers turn test text into byte vectors, and RecordingAllocator captures the contents of each
 * buffer at the moment it is freed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zor/crypto/aes128_cbc.h"
#include "zor/crypto/crypto_error.h"
#include "zor/crypto/random.h"
#include "zor/crypto/rsa.h"
#include "zor/crypto/secret_bytes.h"
#include "zor/crypto/sha1.h"

namespace zor::crypto {
namespace {

// Parses two hex characters per byte, so "03e8" becomes {0x03, 0xe8}. A trailing odd character is
// dropped, and a non-hex pair makes std::stoi throw.
std::vector<uint8_t> hex(std::string_view text) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

std::vector<uint8_t> ascii(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The piecewise digest must match the one-shot digest whatever the split.
TEST(Sha1Test, KnownDigestsInOnePieceAndInPieces) {
  auto expected = hex("a9993e364706816aba3e25717850c26c9cd0d89d");
  auto digest = Sha1::of(ascii("abc"));
  EXPECT_EQ(std::vector<uint8_t>(digest.begin(), digest.end()), expected);

  Sha1 pieces;
  pieces.update(ascii("a"));
  // An empty update must leave the running state unchanged.
  pieces.update({});
  pieces.update(ascii("bc"));
  auto fed = pieces.finish();
  EXPECT_EQ(fed, digest);
  // finish() starts afresh: the empty message's digest.
  auto empty = pieces.finish();
  EXPECT_EQ(std::vector<uint8_t>(empty.begin(), empty.end()),
            hex("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
}

// Two blocks of the published CBC example for AES-128.
TEST(Aes128CbcTest, EncryptsTheKnownExampleAndDecryptsItBack) {
  Aes128Key key{};
  AesIv iv{};
  auto keyBytes = hex("2b7e151628aed2a6abf7158809cf4f3c");
  auto ivBytes = hex("000102030405060708090a0b0c0d0e0f");
  std::copy(keyBytes.begin(), keyBytes.end(), key.begin());
  std::copy(ivBytes.begin(), ivBytes.end(), iv.begin());
  auto plain = hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
  auto cipher = aes128CbcEncrypt(key, iv, plain);
  EXPECT_EQ(cipher, hex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"));
  EXPECT_EQ(aes128CbcDecrypt(key, iv, cipher), plain);
}

// 17 bytes is not a whole number of 16-byte blocks, so it throws. Empty input gives empty output,
// with no padding block added.
TEST(Aes128CbcTest, RefusesPartialBlocks) {
  EXPECT_THROW(aes128CbcEncrypt({}, {}, std::vector<uint8_t>(17)), CryptoError);
  EXPECT_TRUE(aes128CbcEncrypt({}, {}, {}).empty());
}

TEST(RsaTest, ModularPowerAndFixedWidthLittleEndian) {
  EXPECT_EQ(modularPower(hex("02"), hex("0a"), hex("03e8")), hex("18"));  // 1024 mod 1000
  // A zero exponent gives 1. When the base equals the modulus the result is a single 0x00 byte,
  // not an empty vector.
  EXPECT_EQ(modularPower(hex("05"), hex("00"), hex("07")), hex("01"));
  EXPECT_EQ(modularPower(hex("07"), hex("01"), hex("07")), hex("00"));
  // A zero modulus is refused with CryptoError rather than a division by zero.
  EXPECT_THROW(modularPower(hex("02"), hex("02"), hex("00")), CryptoError);

  // The input is big-endian. Its bytes are reversed and zero-padded up to the width, so 00 01 02
  // becomes 02 01 00 00. A value that needs more bytes than the width throws.
  EXPECT_EQ(toLittleEndian(hex("000102"), 4), hex("02010000"));
  EXPECT_THROW(toLittleEndian(hex("010203"), 2), CryptoError);
}

// A 1024-bit key has a 128-byte modulus. A top byte of at least 0x80 shows that the full bit
// length is used, and 65537 is 0x010001.
TEST(RsaTest, FreshKeyHasTheSizeAndExponentAndInvertsItsPower) {
  RsaKeyPair key = generateRsaKey(1024, 65537);
  ASSERT_EQ(key.modulus.size(), 128u);
  EXPECT_GE(key.modulus[0], 0x80);
  EXPECT_EQ(key.publicExponent, hex("010001"));
  EXPECT_LE(key.privateExponent.size(), 128u);

  auto message = hex("0123456789abcdef0123456789abcdef01234567");
  // The 20-byte message is smaller than the modulus, so the private power undoes the public one
  // exactly.
  auto signature = modularPower(message, key.publicExponent, key.modulus);
  EXPECT_EQ(modularPower(signature, key.privateExponent, key.modulus), message);

  RsaKeyPair other = generateRsaKey(1024, 65537);
  EXPECT_NE(other.modulus, key.modulus);
}

// An allocator under the wiping one that keeps what each buffer held when it
// was handed back.
template <typename T>
struct RecordingAllocator : std::allocator<T> {
  // Without this rebind, a container's allocator_traits could rebind to the plain std::allocator
  // base and bypass the recording.
  template <typename U>
  struct rebind {
    using other = RecordingAllocator<U>;
  };
  RecordingAllocator() = default;
  template <typename U>
  RecordingAllocator(const RecordingAllocator<U>&) {}
  // The bytes are copied before the memory is returned, so the test sees exactly what the wiping
  // allocator left behind.
  void deallocate(T* data, size_t n) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    freed().emplace_back(bytes, bytes + n * sizeof(T));
    std::allocator<T>::deallocate(data, n);
  }
  // The function-local static keeps one list for each element type that persists across tests.
  static std::vector<std::vector<uint8_t>>& freed() {
    static std::vector<std::vector<uint8_t>> buffers;
    return buffers;
  }
};

// Growing from 16 to 4096 bytes frees the small buffer, and leaving the block frees the large one.
// That makes exactly two recorded buffers, and both must be all zeros.
TEST(SecretBytesTest, MemoryIsWipedWhenItGrowsAndWhenItGoes) {
  using Recorded = RecordingAllocator<uint8_t>;
  // The recorded list is static, so the buffers freed by earlier code must be cleared first.
  Recorded::freed().clear();
  {
    std::vector<uint8_t, WipingAllocator<uint8_t, Recorded>> secret(16, 0xA5);
    secret.resize(4096, 0x5A);  // moves to a bigger buffer
  }
  ASSERT_EQ(Recorded::freed().size(), 2u);
  for (const auto& buffer : Recorded::freed()) {
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), static_cast<long>(buffer.size()));
  }
  // The private exponent of a key pair lives in such memory.
  static_assert(std::is_same_v<decltype(RsaKeyPair::privateExponent), SecretBytes>);
}

// Two independent 64-byte fills match each other, or come out all zero, only with negligible
// chance.
TEST(RandomTest, FillsTheWholeBufferDifferentlyEachTime) {
  std::vector<uint8_t> a(64, 0), b(64, 0);
  randomBytes(a);
  randomBytes(b);
  EXPECT_NE(a, b);
  EXPECT_NE(a, std::vector<uint8_t>(64, 0));
}

}  // namespace
}  // namespace zor::crypto
