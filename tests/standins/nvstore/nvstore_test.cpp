// nvstore.so as the download tool loads it, against a simulated NXP5209
// phone in its boot ROM on a pseudo-terminal.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "nv_phone.h"
#include "nv_wire.h"
#include "zor/framework/nvstore.h"
#include "zor/platform/dynlib.h"

namespace zor::test {
namespace {

using Bytes = std::vector<uint8_t>;

class NvStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library_.load(ZOR_NVSTORE_PATH)) << library_.lastError();
    init_ = library_.function<InitNVCommFn>("InitNVComm");
    production_ = library_.function<ReadProductionParamFn>("ReadProductionParam");
    read_ = library_.function<ReadNVParamFn>("ReadNVParam");
    close_ = library_.function<CloseNVCommFn>("CloseNVComm");
    ASSERT_TRUE(init_ && production_ && read_ && close_);
  }

  // The block at `address`, or nothing when the read fails.
  std::optional<Bytes> block(uint32_t address) {
    Bytes bytes(framework::kNvBlockBytes);
    if (read_(address, framework::kNvBlockBytes, bytes.data()) != 1) return std::nullopt;
    return bytes;
  }
  static uint32_t firstWord(const Bytes& block) {
    uint32_t word = 0;
    std::memcpy(&word, block.data(), sizeof word);
    return word;
  }

  TempDeviceMap map_;
  platform::DynamicLibrary library_;
  InitNVCommFn init_ = nullptr;
  ReadProductionParamFn production_ = nullptr;
  ReadNVParamFn read_ = nullptr;
  CloseNVCommFn close_ = nullptr;
};

TEST_F(NvStore, ReadsTheProductionTextAndTheBlocksTheSectionsAreMadeOf) {
  NvPhone phone;
  ASSERT_EQ(init_(phone.portName().c_str()), 1);
  char text[framework::kProductionTextBytes];
  std::memset(text, 'x', sizeof text);
  ASSERT_EQ(production_(text, sizeof text), 1);
  EXPECT_STREQ(text, "NXP5209-LOT01");

  // Section 0 spans four blocks: the validity word, then the section.
  Bytes area;
  for (uint32_t address : {0x87800u, 0x88000u, 0x88800u, 0x89000u}) {
    auto bytes = block(address);
    ASSERT_TRUE(bytes) << std::hex << address;
    area.insert(area.end(), bytes->begin(), bytes->end());
  }
  EXPECT_EQ(firstWord(area), 0u);
  EXPECT_EQ(Bytes(area.begin() + 4, area.begin() + 4 + 6864), phone.section(0));

  auto section19 = block(0x87000);
  ASSERT_TRUE(section19);
  EXPECT_EQ(firstWord(*section19), 0u);
  EXPECT_EQ(Bytes(section19->begin() + 4, section19->begin() + 4 + 132), phone.section(19));

  // The product digits, and section 18 holding them as BCD.
  auto digits = block(0x89800);
  ASSERT_TRUE(digits);
  EXPECT_EQ(firstWord(*digits), 0u);
  EXPECT_EQ(std::string(digits->begin() + 4, digits->begin() + 18), "35123456789012");
  const Bytes section18 = phone.section(18);
  EXPECT_EQ(Bytes(section18.begin() + 8, section18.begin() + 15),
            (Bytes{0x35, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12}));

  // A short text buffer gets the text cut, zero-terminated.
  char shortText[5];
  ASSERT_EQ(production_(shortText, sizeof shortText), 1);
  EXPECT_STREQ(shortText, "NXP5");
  close_();
  EXPECT_EQ(production_(text, sizeof text), 0) << "no link after the close";
}

TEST_F(NvStore, InvalidBlocksHaveANonZeroFirstWordAndMissingOnesFailTheRead) {
  sim::Nxp5209NvConfig config;
  config.nv.section0Blocks = sim::NvBlockState::kInvalid;
  config.nv.productDigitsBlock = sim::NvBlockState::kMissing;
  config.nv.section19Block = sim::NvBlockState::kInvalid;
  NvPhone phone(config);
  ASSERT_EQ(init_(phone.portName().c_str()), 1);
  for (uint32_t address : {0x87800u, 0x87000u}) {
    auto bytes = block(address);
    ASSERT_TRUE(bytes);
    EXPECT_NE(firstWord(*bytes), 0u) << std::hex << address;
  }
  EXPECT_FALSE(block(0x89800));
  EXPECT_FALSE(block(0x12345)) << "no block there";
  // Refused before anything is sent.
  Bytes big(4096);
  EXPECT_EQ(read_(0x87000, 4096, big.data()), 0);
  EXPECT_EQ(read_(0x87000, 0, big.data()), 0);
  // The link still works after the failures.
  EXPECT_TRUE(block(0x88000));
  close_();
}

// A line where no phone answers the NV link: silent, or sending garbage and
// damaged answers. Every call gives up in bounded time with false.
TEST_F(NvStore, NoPhoneOrGarbageGivesFalseWithoutHanging) {
  EXPECT_EQ(init_("COM199"), 0) << "no such port";
  EXPECT_EQ(init_(nullptr), 0);

  for (bool garbage : {false, true}) {
    SCOPED_TRACE(garbage ? "garbage" : "silent");
    platform::VirtualSerialPort port;
    ASSERT_EQ(port.plug("\\Device\\VQ_COM198", "COM198"), 0);
    std::atomic<bool> stop{false};
    std::thread line([&] {
      uint8_t buffer[256];
      while (!stop) {
        if (port.readWithin(buffer, sizeof buffer, 20) <= 0 || !garbage) continue;
        // Noise, then an answer whose CRC does not fit.
        Bytes answer = nvwire::encode(nvwire::Direction::kAnswer, buffer[2], 0, {});
        answer.back() ^= 0x55;
        Bytes noise{'+', 'U', 'P', 0x00, 'n', 0xAA, 0x96};
        noise.insert(noise.end(), answer.begin(), answer.end());
        port.writeAll(noise.data(), noise.size());
      }
    });
    EXPECT_EQ(init_("COM198"), 0);
    stop = true;
    line.join();
  }
}

// Workers on their own threads and ports never share a link.
TEST_F(NvStore, EachThreadKeepsItsOwnLink) {
  std::vector<std::unique_ptr<NvPhone>> phones;
  for (uint8_t seed = 0; seed < 3; ++seed) {
    sim::Nxp5209NvConfig config;
    config.nv.seed = seed;
    phones.push_back(std::make_unique<NvPhone>(config));
  }
  std::vector<Bytes> read(phones.size());
  std::vector<std::thread> workers;
  for (size_t i = 0; i < phones.size(); ++i) {
    workers.emplace_back([&, i] {
      if (init_(phones[i]->portName().c_str()) != 1) return;
      for (int round = 0; round < 5; ++round) {
        Bytes bytes(framework::kNvBlockBytes);
        if (read_(0x87000, framework::kNvBlockBytes, bytes.data()) != 1) return;
        read[i] = Bytes(bytes.begin() + 4, bytes.begin() + 4 + 132);
      }
      close_();
    });
  }
  for (auto& worker : workers) worker.join();
  for (size_t i = 0; i < phones.size(); ++i) EXPECT_EQ(read[i], phones[i]->section(19)) << i;
  EXPECT_NE(read[0], read[1]);
}

}  // namespace
}  // namespace zor::test
