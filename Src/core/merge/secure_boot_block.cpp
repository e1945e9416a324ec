/*
 * Builds the secure boot block that is put in front of XLDR. makeSecureBlockTemplate fills the
 * fixed fields and stores the IV once per board. completeSecureBlock then fills in the component
 * records, the RSA numbers, the encrypted private exponent and the signature. The signed region is
 * hashed only after every other field is written. Multi-byte numbers are stored least significant
 * byte first.
 */
#include "merge/secure_boot_block.h"

#include <algorithm>

#include "image/little_endian.h"
#include "zor/crypto/crypto_error.h"
#include "zor/crypto/random.h"

namespace zor {
namespace {

using detail::writeLe32;

// These five words are written, in array order, at each of the three offsets below.
constexpr std::array<uint32_t, 5> kSha1InitialValues{0xC3D2E1F0, 0x10325476, 0x98BADCFE, 0xEFCDAB89,
                                                     0x67452301};
constexpr std::array<size_t, 3> kSha1InitialValueOffsets{0x1AC, 0x22C, 0x2AC};

// Stores the bytes in reverse order; secureBlockIv reverses them back.
void writeReversed(uint8_t* at, std::span<const uint8_t> value) {
  std::reverse_copy(value.begin(), value.end(), at);
}

// Converts a big-endian number to a fixed kSecureNumberBytes little-endian field, whatever its own
// length.
void writeNumber(SecureBlock& block, size_t offset, std::span<const uint8_t> bigEndian) {
  auto little = crypto::toLittleEndian(bigEndian, kSecureNumberBytes);
  std::copy(little.begin(), little.end(), block.begin() + static_cast<ptrdiff_t>(offset));
}

// Record layout: load address at +0, size at +4, and the digest reversed at +0x18.
void writeRecord(SecureBlock& block, size_t offset, const SecureComponent& component,
                 uint32_t loadAddress) {
  writeLe32(block.data() + offset, loadAddress);
  writeLe32(block.data() + offset + 4, component.size);
  writeReversed(block.data() + offset + 0x18, component.digest);
}

}  // namespace

// Shared with the boot ROM of the secured phones; changing it locks them out.
const crypto::Aes128Key kSecureBootAesKey{0x5A, 0x4F, 0x52, 0x2D, 0x53, 0x42, 0x4B, 0x31,
                                          0x9C, 0x27, 0xE4, 0x61, 0x0D, 0xB3, 0x78, 0xF5};

void reverseEach16(std::span<uint8_t> bytes) {
  // Only whole 16-byte groups are reversed; a shorter tail is left as it is.
  for (size_t at = 0; at + crypto::kAesBlockBytes <= bytes.size(); at += crypto::kAesBlockBytes) {
    std::reverse(bytes.begin() + static_cast<ptrdiff_t>(at),
                 bytes.begin() + static_cast<ptrdiff_t>(at + crypto::kAesBlockBytes));
  }
}

SecureBlock makeSecureBlockTemplate(const crypto::AesIv& iv) {
  SecureBlock block;
  // Every byte not set below stays 0xFF, except bytes 4 up to the signature offset, which are
  // zeroed next.
  block.fill(0xFF);
  writeLe32(block.data() + kSecureBranchOffset, kSecureBranchWord);
  std::fill(block.begin() + 4, block.begin() + kSecureSignatureOffset, 0);
  // Records where the signed region starts and how long it is.
  writeLe32(block.data() + 0x180, static_cast<uint32_t>(kSecureSignedRegionOffset));
  writeLe32(block.data() + 0x184, static_cast<uint32_t>(kSecureSignedRegionBytes));
  for (size_t record : kSha1InitialValueOffsets) {
    for (size_t i = 0; i < kSha1InitialValues.size(); ++i) {
      writeLe32(block.data() + record + 4 * i, kSha1InitialValues[i]);
    }
  }
  writeLe32(block.data() + 0x400, 0);
  // The IV is stored reversed, which is the form completeSecureBlock reads back through
  // secureBlockIv.
  writeReversed(block.data() + kSecureIvOffset, iv);
  writeLe32(block.data() + kSecureKeyBitsOffset, kSecureKeyBits);
  writeLe32(block.data() + kSecureKeyBitsOffset + 4, kSecureKeyBits);
  return block;
}

crypto::AesIv drawSecureBlockIv() {
  crypto::AesIv iv;
  // Fills the IV with bytes from the crypto random source.
  crypto::randomBytes(iv);
  return iv;
}

crypto::AesIv secureBlockIv(const SecureBlock& block) {
  crypto::AesIv iv;
  std::reverse_copy(block.begin() + kSecureIvOffset,
                    block.begin() + kSecureIvOffset + crypto::kAesBlockBytes, iv.begin());
  return iv;
}

void completeSecureBlock(SecureBlock& block, const SecureComponent& xldr,
                         const std::optional<SecureComponent>& ipl, const crypto::RsaKeyPair& key,
                         const crypto::Aes128Key& aesKey) {
  // Accepts only a modulus of exactly kSecureNumberBytes bytes; any other size throws CryptoError
  // before the block is changed.
  if (key.modulus.size() != kSecureNumberBytes) {
    throw crypto::CryptoError("the secure boot block needs a 1024-bit key");
  }
  writeRecord(block, kSecureXldrRecordOffset, xldr,
              xldr.loadAddress + static_cast<uint32_t>(kSecureBlockBytes));
  // Without IPL its record keeps the template bytes.
  if (ipl) writeRecord(block, kSecureIplRecordOffset, *ipl, ipl->loadAddress);

  writeNumber(block, kSecurePublicExponentOffset, key.publicExponent);
  writeNumber(block, kSecureModulusOffset, key.modulus);
  // The phone's Montgomery arithmetic needs R^2 mod n with R = 2^(1024 + 32).
  const uint8_t two[] = {2};
  // 2112 = 2 · 1056, so 2^2112 mod n is R^2 for R = 2^1056.
  const uint8_t power[] = {0x08, 0x40};  // 2112
  writeNumber(block, kSecureMontgomeryOffset, crypto::modularPower(two, power, key.modulus));

  // d in the order the phone decrypts it, in a buffer wiped when it goes.
  crypto::SecretBytes plain(kSecureNumberBytes);
  crypto::toLittleEndian(key.privateExponent, std::span<uint8_t>(plain));
  // Each 16-byte group is reversed before CBC encryption and again afterwards, matching the byte
  // order the phone uses.
  reverseEach16(plain);
  auto cipher = crypto::aes128CbcEncrypt(aesKey, secureBlockIv(block), plain);
  reverseEach16(cipher);
  std::copy(cipher.begin(), cipher.end(), block.begin() + kSecureEncryptedKeyOffset);

  // The hash covers the signed region as already filled in, so it must follow every write into
  // that region.
  auto digest = crypto::Sha1::of(
      std::span<const uint8_t>(block).subspan(kSecureSignedRegionOffset, kSecureSignedRegionBytes));
  auto signature = crypto::modularPower(digest, key.publicExponent, key.modulus);
  // The result of modularPower on the digest is stored in little-endian form at the signature
  // offset.
  writeNumber(block, kSecureSignatureOffset, signature);
}

}  // namespace zor
