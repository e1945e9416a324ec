#include "image/version_codec.h"

#include <gtest/gtest.h>

#include <cstring>

#include "temp_dir.h"

namespace zor {
namespace {

using Bytes = std::vector<uint8_t>;

// The expected bytes show the layout: a in one byte, b in one byte, c in two little-endian bytes,
// then d in four little-endian bytes. For example, 300 becomes 0x2C 0x01 because 300 = 0x012C.
// Leading zeros are accepted. Signs, spaces, trailing text, empty fields, the wrong field count
// and any value over its field's range give no bytes.
TEST(BuiltInVersionCodec, EncodesFourNumbersInTheirRanges) {
  BuiltInVersionCodec codec;
  struct Case {
    const char* text;
    std::optional<Bytes> bytes;
  };
  const Case cases[] = {
      {"1.2.300.4", Bytes{0x01, 0x02, 0x2C, 0x01, 0x04, 0x00, 0x00, 0x00}},
      {"255.255.65535.4294967295", Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"0.0.0.0", Bytes(8, 0)},
      {"007.1.2.3", Bytes{7, 1, 2, 0, 3, 0, 0, 0}},
      {"256.1.1.1", std::nullopt},
      {"1.256.1.1", std::nullopt},
      {"1.1.65536.1", std::nullopt},
      {"1.1.1.4294967296", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"1..3.4", std::nullopt},
      {"1.2.3.", std::nullopt},
      {"", std::nullopt},
      {"1.2.3.-4", std::nullopt},
      {"1.2.3.+4", std::nullopt},
      {" 1.2.3.4", std::nullopt},
      {"1.2.3.4x", std::nullopt},
      {"99999999999999999999.1.1.1", std::nullopt},
  };
  // The text is streamed after a failure so that the failing case is named.
  for (const auto& c : cases) EXPECT_EQ(codec.encode(c.text), c.bytes) << c.text;
}

TEST(BuiltInVersionCodec, DecodesAndComparesTheDPart) {
  BuiltInVersionCodec codec;
  // The ninth byte, 0xAA, lies past the eight-byte layout and must not affect decoding.
  Bytes v{0x01, 0x02, 0x2C, 0x01, 0x04, 0x00, 0x00, 0x00, 0xAA};
  EXPECT_EQ(codec.decode(v), "1.2.300.4");
  // Seven bytes are one short of the layout, so decoding yields nothing.
  EXPECT_EQ(codec.decode(std::span<const uint8_t>(v).first(7)), std::nullopt);
  // d above 2^31 reads back as the number that was encoded.
  EXPECT_EQ(codec.decode(*codec.encode("1.2.3.4000000000")), "1.2.3.4000000000");

  Bytes other{9, 9, 9, 9, 0x04, 0x00, 0x00, 0x00};
  // Only bytes 4 to 7, the d part, are compared, so a, b and c of 9 still match.
  EXPECT_TRUE(codec.matches(v, other)) << "a, b and c are not compared";
  other[7] = 1;
  EXPECT_FALSE(codec.matches(v, other));
  // An input too short to hold d never matches.
  EXPECT_FALSE(codec.matches(std::span<const uint8_t>(v).first(7), v));
}

// A policy object written in the test, to see what the wrapper does with it.
struct FakePolicy {
  ZorVersionPolicy base;
  int releasedWith = 0;
  uint32_t claimedLength = 3;
  // Because base is the first member, a pointer to it can be cast back to the whole FakePolicy.
  static FakePolicy* self(ZorVersionPolicy* p) { return reinterpret_cast<FakePolicy*>(p); }
};

// The callbacks follow the order of the fields in ZorVersionPolicyOps. The first records the
// release flag, and the second reports equal lengths as a match. The third encodes only "ok", and
// the fourth writes "policy". Both of the last two report claimedLength rather than what they
// wrote.
const ZorVersionPolicyOps kFakeOps = {
    [](ZorVersionPolicy* p, int32_t flag) { FakePolicy::self(p)->releasedWith = flag; },
    [](ZorVersionPolicy*, const uint8_t*, uint32_t aLength, const uint8_t*, uint32_t bLength) {
      return static_cast<int32_t>(aLength == bLength);
    },
    [](ZorVersionPolicy* p, const char* text, uint8_t* out, uint32_t* length) {
      if (std::strcmp(text, "ok") != 0) return 0;
      out[0] = 'o';
      *length = FakePolicy::self(p)->claimedLength;
      return 1;
    },
    [](ZorVersionPolicy* p, const uint8_t*, uint32_t, char* text, uint32_t* length) {
      std::strcpy(text, "policy");
      *length = FakePolicy::self(p)->claimedLength;
      return 1;
    },
};

// With claimedLength 3, encoding gives 3 bytes and decoding keeps 3 of the characters in "policy",
// giving "pol". This shows that the wrapper trusts the reported length only up to its buffer
// capacity. The release callback must run once, with 1, when the codec is destroyed and not
// before.
TEST(PolicyVersionCodec, ForwardsDistrustsLengthsAndReleasesWithOne) {
  FakePolicy fake{{&kFakeOps}};
  {
    PolicyVersionCodec codec(platform::DynamicLibrary(), &fake.base);
    EXPECT_EQ(codec.encode("ok")->size(), 3u);
    EXPECT_FALSE(codec.encode("no"));
    EXPECT_EQ(codec.decode(Bytes{1}), "pol");
    EXPECT_TRUE(codec.matches(Bytes{1, 2}, Bytes{3, 4}));
    EXPECT_FALSE(codec.matches(Bytes{1, 2}, Bytes{3}));

    // A library that claims to have written more than the buffer holds.
    fake.claimedLength = kVersionBytesCapacity + 1;
    // One byte over the byte capacity makes the encode fail instead of reading past the buffer.
    EXPECT_FALSE(codec.encode("ok"));
    fake.claimedLength = kVersionTextCapacity;
    // For text, a reported length equal to the capacity is already refused.
    EXPECT_FALSE(codec.decode(Bytes{1}));
    EXPECT_EQ(fake.releasedWith, 0);
  }
  EXPECT_EQ(fake.releasedWith, 1);
}

// A null policy or a table missing a callback is unusable. A missing or unloadable
// versionpolicy.so leaves the built-in codec in place, and the reason names the file.
TEST(VersionCodecLoading, FallsBackToTheBuiltInCodec) {
  EXPECT_FALSE(isUsableVersionPolicy(nullptr));
  ZorVersionPolicyOps partial = kFakeOps;
  partial.decode = nullptr;
  ZorVersionPolicy incomplete{&partial};
  EXPECT_FALSE(isUsableVersionPolicy(&incomplete));

  test::TempDir dir;
  std::string why;
  auto missing = loadVersionCodec(dir.path().string(), &why);
  EXPECT_EQ(missing->origin(), "built-in");
  EXPECT_NE(why.find("versionpolicy.so"), std::string::npos) << why;

  test::writeFile(dir.file("versionpolicy.so"), "not a shared object");
  auto broken = loadVersionCodec(dir.path().string(), &why);
  EXPECT_EQ(broken->origin(), "built-in");
  // The fallback decodes in the same eight-byte layout as the built-in codec tested above.
  EXPECT_EQ(broken->decode(Bytes{1, 2, 0x2C, 1, 4, 0, 0, 0}), "1.2.300.4");
}

}  // namespace
}  // namespace zor
