/*
 * Provides gtest helpers that read a secure block field by field. numberAt turns a little-endian
 * 128-byte field into the big-endian magnitude that crypto::modularPower takes, and allFill checks
 * 0xFF padding. expectDigestRecord checks one record holding a load address, a size and a SHA-1
 * digest. expectSoundSecureBlock walks the fixed layout up to offset 0x800, then checks that the
 * stored signature matches the digest under the stored public key and that the AES-encrypted
 * private exponent recovers the digest.
 */
#pragma once
// Checks every rule of a completed secure boot block, so the block test and
// the encrypted merge test hold blocks to the same invariants.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "image/little_endian.h"
#include "merge/secure_boot_block.h"
#include "zor/crypto/aes128_cbc.h"
#include "zor/crypto/rsa.h"
#include "zor/crypto/sha1.h"

namespace zor::test {

// A little-endian field as a big-endian magnitude without leading zeros.
inline std::vector<uint8_t> numberAt(const SecureBlock& block, size_t offset, size_t width = 128) {
  // Reverse iterators read the field from its last byte to its first, which turns little-endian
  // into big-endian. Starting kSecureBlockBytes - offset - width from rbegin lands on the field's
  // last byte.
  std::vector<uint8_t> be(
      block.rbegin() + static_cast<ptrdiff_t>(kSecureBlockBytes - offset - width),
      block.rbegin() + static_cast<ptrdiff_t>(kSecureBlockBytes - offset));
  auto first = std::find_if(be.begin(), be.end(), [](uint8_t b) { return b != 0; });
  // Leading zeros are dropped, but an all-zero field keeps a single zero byte so the result is
  // never empty.
  be.erase(be.begin(), first == be.end() ? be.end() - 1 : first);
  return be;
}

// True when every byte in the range from offset to offset + length is 0xFF.
inline bool allFill(const SecureBlock& block, size_t offset, size_t length) {
  return std::all_of(block.begin() + static_cast<ptrdiff_t>(offset),
                     block.begin() + static_cast<ptrdiff_t>(offset + length),
                     [](uint8_t b) { return b == 0xFF; });
}

// A record holds the load address at +0 and the data size at +4, followed by 16 fill bytes at +8
// and the 20-byte SHA-1 digest at +0x18 up to +0x2C.
inline void expectDigestRecord(const SecureBlock& block, size_t record, uint32_t loadAddress,
                               const std::string& data) {
  EXPECT_EQ(detail::readLe32(block.data() + record), loadAddress);
  EXPECT_EQ(detail::readLe32(block.data() + record + 4), data.size());
  EXPECT_TRUE(allFill(block, record + 8, 16));
  auto digest = crypto::Sha1::of(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
  std::vector<uint8_t> stored(block.begin() + static_cast<ptrdiff_t>(record + 0x18),
                              block.begin() + static_cast<ptrdiff_t>(record + 0x2C));
  // The digest is stored byte-reversed, that is, little-endian like the block's other number
  // fields.
  EXPECT_EQ(stored, std::vector<uint8_t>(digest.rbegin(), digest.rend()));
}

// `ipl` is the IPL entry's data when the image has one.
inline void expectSoundSecureBlock(const SecureBlock& block, const crypto::AesIv& iv,
                                   uint32_t xldrLoadAddress, const std::string& xldr,
                                   std::optional<std::pair<uint32_t, std::string>> ipl) {
  using detail::readLe32;
  // In memory the fixed first word is the bytes FE 01 00 EA.
  EXPECT_EQ(readLe32(block.data()), 0xEA0001FEu);
  EXPECT_TRUE(
      std::all_of(block.begin() + 4, block.begin() + 0x80, [](uint8_t b) { return b == 0; }));
  // 0x100 and 0x700 are the start and length of the region whose digest is signed below.
  EXPECT_EQ(readLe32(block.data() + 0x180), 0x100u);
  EXPECT_EQ(readLe32(block.data() + 0x184), 0x700u);
  EXPECT_TRUE(allFill(block, 0x188, 36));
  // Each of the three records at 0x1AC, 0x22C and 0x2AC carries the same constant words at +0 and
  // +16.
  for (size_t record : {0x1AC, 0x22C, 0x2AC}) {
    EXPECT_EQ(readLe32(block.data() + record), 0xC3D2E1F0u);
    EXPECT_EQ(readLe32(block.data() + record + 16), 0x67452301u);
  }
  EXPECT_TRUE(allFill(block, 0x1C0, 64));
  // The XLDR record's load address is the XLDR address plus 0x800, the size of the block placed
  // before the XLDR file in the merged entry.
  expectDigestRecord(block, 0x200, xldrLoadAddress + 0x800, xldr);
  EXPECT_TRUE(allFill(block, 0x240, 64));
  if (ipl) {
    expectDigestRecord(block, 0x280, ipl->first, ipl->second);
  } else {
    // Without an IPL, all 0x2C bytes of that record are fill.
    EXPECT_TRUE(allFill(block, 0x280, 0x2C));
  }
  EXPECT_TRUE(allFill(block, 0x2C0, 320));
  EXPECT_EQ(readLe32(block.data() + 0x400), 0u);
  EXPECT_TRUE(allFill(block, 0x404, 4));
  // secureBlockIv reads the IV back from its reversed copy at 0x408 to 0x417.
  EXPECT_EQ(secureBlockIv(block), iv);
  EXPECT_EQ(readLe32(block.data() + 0x598), 1024u);
  EXPECT_EQ(readLe32(block.data() + 0x59C), 1024u);
  EXPECT_TRUE(allFill(block, 0x5A0, 608));

  // The modulus is at 0x498, the public exponent at 0x418 and the signature at 0x080, each 128
  // bytes wide.
  const auto n = numberAt(block, 0x498);
  const auto e = numberAt(block, 0x418);
  const auto s = numberAt(block, 0x080);
  // A full 128 bytes after leading zeros are stripped means a modulus whose top byte is nonzero.
  EXPECT_EQ(n.size(), 128u);
  // The public exponent is 65537.
  EXPECT_EQ(e, (std::vector<uint8_t>{0x01, 0x00, 0x01}));
  // The field at 0x518 must equal 2 raised to 0x840, reduced modulo n.
  EXPECT_EQ(numberAt(block, 0x518),
            crypto::modularPower(std::vector<uint8_t>{2}, std::vector<uint8_t>{0x08, 0x40}, n));

  // m is the digest of 0x100-0x7FF; s = m^e mod n, and d from the encrypted
  // field undoes it.
  auto m = crypto::Sha1::of(std::span<const uint8_t>(block).subspan(0x100, 0x700));
  std::vector<uint8_t> mNumber(m.begin(), m.end());
  EXPECT_EQ(crypto::modularPower(mNumber, e, n), s);

  // The encrypted private exponent fills 0x100 to 0x17F. Each 16-byte block is byte-reversed
  // before and after AES-CBC decryption with the fixed key and the block's IV.
  std::vector<uint8_t> cipher(block.begin() + 0x100, block.begin() + 0x180);
  reverseEach16(cipher);
  auto plain = crypto::aes128CbcDecrypt(kSecureBootAesKey, iv, cipher);
  reverseEach16(plain);
  // The decrypted exponent is little-endian, so it is reversed into big-endian d.
  std::vector<uint8_t> d(plain.rbegin(), plain.rend());
  auto mBack = crypto::modularPower(s, d, n);
  // modularPower strips leading zeros, so mBack is left-padded with zeros to the digest's 20 bytes
  // before comparing.
  mBack.insert(mBack.begin(), mNumber.size() - std::min(mNumber.size(), mBack.size()), 0);
  EXPECT_EQ(mBack, mNumber);
}

}  // namespace zor::test
