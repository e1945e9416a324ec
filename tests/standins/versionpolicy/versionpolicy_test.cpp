/*
 * Loads the station's version rules from versionpolicy.so and checks how it writes, reads and
 * compares four-number versions. It also checks that one codec serves many threads, and that the
 * program-wide codec is found once and kept. The layout is one byte each for a and b, then c as a
 * little-endian u16 and d as a little-endian u32: 300 becomes 2C 01.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "image/version_codec.h"
#include "temp_dir.h"

namespace zor {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(VersionPolicyLibrary, LoadsAndAppliesTheStationsRules) {
  std::string why;
  auto codec = loadVersionCodec(ZOR_VERSION_POLICY_DIR, &why);
  ASSERT_NE(codec->origin(), "built-in") << why;
  EXPECT_NE(codec->origin().find("versionpolicy.so"), std::string::npos);

  // Written and shown as by default ...
  EXPECT_EQ(codec->encode("1.2.300.4"), (Bytes{0x01, 0x02, 0x2C, 0x01, 0x04, 0x00, 0x00, 0x00}));
  // Three numbers are refused, and so is 256, which does not fit the one byte for b.
  EXPECT_FALSE(codec->encode("1.2.300"));
  EXPECT_FALSE(codec->encode("1.256.3.4"));
  // A ten-byte input still decodes from its first eight bytes, and the u32 d reaches 4294967295.
  // Three bytes are too few.
  EXPECT_EQ(codec->decode(Bytes{1, 2, 0x2C, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}),
            "1.2.300.4294967295");
  EXPECT_FALSE(codec->decode(Bytes{1, 2, 3}));

  // ... but matched on all four numbers, where the built-in rules look at d.
  Bytes image{1, 2, 0x2C, 1, 4, 0, 0, 0};
  // The two differ only in a, 1 against 9.
  Bytes phone{9, 2, 0x2C, 1, 4, 0, 0, 0};
  EXPECT_TRUE(BuiltInVersionCodec().matches(image, phone));
  EXPECT_FALSE(codec->matches(image, phone));
  EXPECT_TRUE(codec->matches(image, image));
}

TEST(VersionPolicyLibrary, WorkersMayShareTheCodec) {
  auto codec = loadVersionCodec(ZOR_VERSION_POLICY_DIR);
  ASSERT_NE(codec->origin(), "built-in");
  Bytes image = *codec->encode("3.4.5.6");
  std::vector<std::thread> workers;
  std::atomic<int> mismatches{0};
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        if (!codec->matches(image, image) || codec->decode(image) != "3.4.5.6") ++mismatches;
      }
    });
  }
  for (auto& t : workers) t.join();
  EXPECT_EQ(mismatches, 0);
}

// The first lookup pins the codec. Pointing ZOR_PROGRAMS at an empty folder afterwards does not
// bring back the built-in rules, and every call returns the same object.
TEST(VersionPolicyLibrary, ProgramCodecIsLoadedOnceFromTheProgramDirectory) {
  test::TempDir empty;
  {
    test::ScopedEnv programs("ZOR_PROGRAMS", ZOR_VERSION_POLICY_DIR);
    EXPECT_NE(versionCodec().origin(), "built-in");
  }
  test::ScopedEnv programs("ZOR_PROGRAMS", empty.path().string());
  EXPECT_NE(versionCodec().origin(), "built-in") << "not looked for again";
  EXPECT_EQ(&versionCodec(), &versionCodec());
}

}  // namespace
}  // namespace zor
