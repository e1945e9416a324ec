// testmain against the simulated phone's test process, through the loader.
#include <gtest/gtest.h>

#include <array>
#include <latch>
#include <numeric>
#include <thread>
#include <vector>

#include "station_framework.h"
#include "zor/framework/paramdata.h"

namespace zor::test {
namespace {

using Requests = std::vector<std::pair<uint32_t, uint32_t>>;

Requests addressesAndSizes(const sim::TestProcessPhone& phone) {
  Requests out;
  for (const auto& request : phone.memoryRequests())
    out.emplace_back(request.address, request.size);
  return out;
}

struct BackgroundLoop {
  // Outputs start at 99 and the key at 9s so a test can tell which outputs the loop wrote; the
  // failing case expects testMode still at 99.
  uint32_t testMode = 99, mode = 99, version0 = 99, version1 = 99, format = 99;
  std::array<uint32_t, 4> key{9, 9, 9, 9};
  uint32_t wait(uint32_t timeoutMs = kTimeoutMs) {
    auto fn = StationFramework::instance().bind<Dv11BackgroundLoopFn>("testmain",
                                                                      "dv11_00BackgroundLoop");
    return fn(timeoutMs, &testMode, &mode, &version0, &version1, key.data(), &format);
  }
};

class TestmainE2E : public ::testing::Test {
 protected:
  // fw is declared first, so it is initialised before ping and rwMemory are bound from it.
  StationFramework& fw = StationFramework::instance();
  Dv11TransmissionPingFn ping =
      fw.bind<Dv11TransmissionPingFn>("testmain", "dv11_12TransmissionPing");
  Dv11RWMemoryFn rwMemory = fw.bind<Dv11RWMemoryFn>("testmain", "dv11_24RWMemory");
};

// Each scope's PhoneOnLink closes its link before the next one opens. The silent phone gets a
// short 200 ms wait, and its result carries HML_TIMEOUT in the low byte.
TEST_F(TestmainE2E, PingIsEchoedAndAMismatchIsLocalErrorOne) {
  {
    PhoneOnLink link;
    EXPECT_EQ(ping(kTimeoutMs, 47606), 0u);
  }
  {
    PhoneOnLink link(sim::TestProcessConfig{.wrongEcho = true});
    EXPECT_EQ(ping(kTimeoutMs, 47606), 0x0B0C0100u);
  }
  {
    PhoneOnLink link({}, sim::TestProcessFaults{.silent = true});
    EXPECT_EQ(ping(200, 1), 0x0B0C0000u | HML_TIMEOUT);
  }
}

TEST_F(TestmainE2E, PingWithoutALinkGivesTheLinkByte) {
  // No link is open here. Only the upper three bytes are fixed, and the low byte must be nonzero.
  const uint32_t result = ping(100, 1);
  EXPECT_EQ(result & 0xFFFFFF00u, 0x0B0C0000u);
  EXPECT_NE(result & 0xFF, 0u);
}

TEST_F(TestmainE2E, BackgroundLoopIdentitiesAndLengths) {
  struct Case {
    sim::TestProcessConfig process;
    uint32_t result;
    uint32_t testMode;
    uint32_t format;
  };
  const Case cases[] = {
      {{}, 0, 0, 1},
      {{.backgroundIdentity = 0x50414944}, 0, 1, 1},
      {{.oldBackgroundLoop = true}, 0, 0, 0},
      {{.backgroundIdentity = 0x12345678}, 0x0B030E00, 99, 1},
  };
  for (const Case& c : cases) {
    PhoneOnLink link(c.process);
    BackgroundLoop loop;
    EXPECT_EQ(loop.wait(), c.result);
    EXPECT_EQ(loop.testMode, c.testMode);
    EXPECT_EQ(loop.format, c.format);
    // Only the old loop (format 0) is expected to zero the whole key.
    if (c.format == 0) {
      EXPECT_EQ(loop.key, (std::array<uint32_t, 4>{0, 0, 0, 0}));
    }
  }
}

TEST_F(TestmainE2E, ChunkedMemoryGoesInWholeChunksThenTheRest) {
  PhoneOnLink link;
  std::vector<uint8_t> data(10);
  std::iota(data.begin(), data.end(), uint8_t{1});
  // Ten bytes in chunks of 4 go out as 4 at +0, 4 at +4 and a remaining 2 at +8.
  ASSERT_EQ(rwMemory(kTimeoutMs, 1, 10, 0x20000100, data.data(), 0, 4), 0u);
  EXPECT_EQ(addressesAndSizes(link.phone()),
            (Requests{{0x20000100, 4}, {0x20000104, 4}, {0x20000108, 2}}));
  std::vector<uint8_t> back(10, 0);
  ASSERT_EQ(rwMemory(kTimeoutMs, 0, 8, 0x20000100, back.data(), 0, 4), 0u);
  EXPECT_EQ(addressesAndSizes(link.phone()).size(), 5u) << "8 in chunks of 4: exactly two";
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 8),
            std::vector<uint8_t>(data.begin(), data.begin() + 8));
}

TEST_F(TestmainE2E, ChunkedMemoryRefusesBadArgumentsAndStopsAtAFailingChunk) {
  PhoneOnLink link;
  std::vector<uint8_t> buffer(16);
  // A zero length, a nonzero sixth argument, or direction 2 is refused before any request reaches
  // the phone.
  EXPECT_EQ(rwMemory(kTimeoutMs, 0, 0, 0x20000000, buffer.data(), 0, 4), 0x0B240100u);
  EXPECT_EQ(rwMemory(kTimeoutMs, 0, 8, 0x20000000, buffer.data(), 2, 4), 0x0B240700u);
  EXPECT_EQ(rwMemory(kTimeoutMs, 2, 8, 0x20000000, buffer.data(), 0, 4), 0x0B240700u);
  EXPECT_TRUE(link.phone().memoryRequests().empty());
  // The RAM ends at 0x20100000: the second chunk falls outside and is
  // refused; the third is never sent.
  const uint32_t result = rwMemory(kTimeoutMs, 0, 12, 0x200FFFFC, buffer.data(), 0, 4);
  EXPECT_EQ(result, 0x0B170100u) << "the failing chunk's own word (dv11_23, phone error 1)";
  // The chunk at 0x20100000 is the second and last request sent.
  EXPECT_EQ(addressesAndSizes(link.phone()), (Requests{{0x200FFFFC, 4}, {0x20100000, 4}}));
}

TEST_F(TestmainE2E, RamAllocationAndIdentification) {
  PhoneOnLink link;
  uint32_t address = 0;
  auto allocate = fw.bind<Dv11AllocateRamFn>("testmain", "dv11_08AllocateRAM");
  ASSERT_EQ(allocate(kTimeoutMs, 100, 0, 0, &address), 0u);
  // Asking for 100 bytes must return an address that is a multiple of 32.
  EXPECT_EQ(address % 32, 0u);
  EXPECT_EQ(fw.bind<Dv11FreeRamFn>("testmain", "dv11_09FreeRAM")(kTimeoutMs, address), 0u);
  EXPECT_EQ(fw.bind<Dv11FreeRamFn>("testmain", "dv11_09FreeRAM")(kTimeoutMs, address), 0x0B090100u)
      << "freed twice: the phone refuses";
  auto identify = fw.bind<Dv11IdentificationFn>("testmain", "dv11_10Identification");
  EXPECT_EQ(identify(kTimeoutMs, 0x1234, 1), 0u) << "with the PIN's complement";
  EXPECT_EQ(identify(kTimeoutMs, 0x1234, 0), 0u);
}

// Two phones on two handles, each driven from its own thread at once:
// memory in chunks, and whole sections through each handle's own context.
TEST_F(TestmainE2E, TwoPhonesOnTwoHandlesAtOnce) {
  auto readSection = fw.bind<Dva1SectionTransferFn>("paramdata", "dva1_11ReadAdjustedParameters");
  // Both links close only when both are quiet: the message link's receive
  // callback of one link scans every handle, and HML3_1Close frees a handle
  // without a lock against that scan (an open fault of the message link).
  std::latch quiet(2);
  // Each thread owns its PhoneOnLink, so it has its own port. 9000 bytes are written in 3 chunks
  // of 3000 and read back in 9 chunks of 1000. The bases are 64 KiB apart, more than 9000, so the
  // two regions never overlap. Each failed check adds 1 to the thread's count.
  auto drive = [this, readSection, &quiet](uint32_t base, uint8_t seed, uint32_t& failures) {
    PhoneOnLink link;
    std::vector<uint8_t> section(0xFFFF);
    std::vector<uint8_t> data(9000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * seed);
    std::vector<uint8_t> back(data.size());
    for (int round = 0; round < 3; ++round) {
      failures += ping(kTimeoutMs, static_cast<uint16_t>(seed + round)) != 0;
      failures += rwMemory(kTimeoutMs, 1, 9000, base, data.data(), 0, 3000) != 0;
      failures += rwMemory(kTimeoutMs, 0, 9000, base, back.data(), 0, 1000) != 0;
      failures += back != data;
      failures += readSection(kTimeoutMs, section.data(), 0) != 0;
      const auto image = link.phone().sectionImage(0, false);
      // The phone's own image is compared with the start of the 0xFFFF-byte buffer that was read.
      failures += !std::equal(image.begin(), image.end(), section.begin());
    }
    quiet.arrive_and_wait();
  };
  uint32_t failures[2] = {0, 0};
  // std::ref makes the thread add into failures[] itself rather than into a copy.
  std::thread first(drive, 0x20000000u, uint8_t{3}, std::ref(failures[0]));
  std::thread second(drive, 0x20010000u, uint8_t{7}, std::ref(failures[1]));
  first.join();
  second.join();
  EXPECT_EQ(failures[0], 0u);
  EXPECT_EQ(failures[1], 0u);
}

}  // namespace
}  // namespace zor::test
